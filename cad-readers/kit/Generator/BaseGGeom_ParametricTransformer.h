#pragma once

#include <gp_Pnt2d.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Curve2d.h"
#include "kit/ModelData/ModelData_Point2d.h"
#include "kit/ModelData/ModelData_Transformation2d.h"

namespace ferrox::internal {

// Maps a surface parameter as a file gives it, (u, v), to the parameter of
// the surface built for it: (U, V) = (su x, sv y) with (x, y) = M (u, v) + t,
// M any 2 x 2 matrix (six coefficients with t, kept as they are: gp_Trsf2d
// would orthogonalise a matrix that is no similarity), su and sv the U and V
// scales. The identity at construction.
class FERROX_EXPORT BaseGGeom_ParametricTransformer {
public:
  const ModelData_Transformation2d& Transformation() const noexcept { return myTransformation; }
  void SetTransformation(const ModelData_Transformation2d& transformation) noexcept {
    myTransformation = transformation;
  }
  double UScale() const noexcept { return myUScale; }
  double VScale() const noexcept { return myVScale; }
  void SetUScale(double scale) noexcept { myUScale = scale; }
  void SetVScale(double scale) noexcept { myVScale = scale; }

  // True when the map is the identity: scales 1, M the unit matrix, t zero.
  bool IsIdentity() const noexcept;
  // True when the map turns the parameter plane over (its determinant,
  // scales included, is negative).
  bool IsReversing() const noexcept;

  gp_Pnt2d Transform(double u, double v) const noexcept;
  ModelData_Point2d Transform(const ModelData_Point2d& point) const noexcept {
    return ModelData_Point2d(Transform(point.X(), point.Y()));
  }

  // The curve mapped so that its point at every parameter is the map of the
  // given curve's point at that parameter: a line through the images of two
  // of its points (an unbounded line keeps its points, its parameter is
  // scaled by the map's stretch along it; a trimmed line becomes a degree-1
  // B-spline that keeps the parameter too); a B-spline by its poles, weights
  // unchanged; a circle or an ellipse under a similarity through its
  // placement; any other curve, and conics under any other map, after
  // conversion to a B-spline (Geom2dConvert::CurveToBSplineCurve, whose
  // parametrisation differs from a conic's angle). The identity gives the
  // curve itself. Throws Base_Exception for an empty curve, an unbounded
  // curve that needs the conversion, or a non-finite map.
  ModelData_Curve2d TransformPCurve(const ModelData_Curve2d& curve) const;

private:
  ModelData_Transformation2d myTransformation;
  double myUScale = 1.0;
  double myVScale = 1.0;
};

}  // namespace ferrox::internal
