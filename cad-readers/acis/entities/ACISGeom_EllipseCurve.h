#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "ACISGeom_Curve.h"

namespace ferrox::internal {

// An ellipse Centre + Major · cos t + (Normal × Major) · Ratio · sin t; a circle when the
// ratio is 1.
class ACISGeom_EllipseCurve : public ACISGeom_Curve {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_EllipseCurve, ACISGeom_Curve)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ Centre;
  gp_XYZ Normal;
  gp_XYZ MajorAxis;
  double Ratio = 1.0;
};

}  // namespace ferrox::internal
