#include "kit/ModelData/ModelData_Ellipse2d.h"

#include <Geom2d_Ellipse.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Ellipse2d::ModelData_Ellipse2d(const ModelData_Axis2Placement2d& placement, double majorRadius,
                                         double minorRadius) {
  ModelData_GeometryCheck::Positive(majorRadius, "2D ellipse major radius");
  ModelData_GeometryCheck::Positive(minorRadius, "2D ellipse minor radius");
  if (majorRadius < minorRadius) {
    ModelData_GeometryCheck::Fail("2D ellipse with a major radius below its minor radius");
  }
  myCurve = new Geom2d_Ellipse(placement.Ax22d(), majorRadius, minorRadius);
}

ModelData_Ellipse2d::ModelData_Ellipse2d(const ModelData_Curve2d& curve) noexcept {
  if (curve.Type() == 2) myCurve = curve.Curve();
}

}  // namespace ferrox
