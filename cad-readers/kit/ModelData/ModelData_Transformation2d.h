#pragma once

#include <gp_XY.hxx>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// An affine map of the plane: a 2 x 2 matrix (any, not only a rotation) and
// a translation, the identity by default. gp_Trsf2d would orthogonalise a
// matrix that is not a similarity, so the coefficients are kept here.
class FERROX_EXPORT ModelData_Transformation2d {
public:
  ModelData_Transformation2d() = default;

  // The matrix (a11 a12; a21 a22), applied as (a11 x + a12 y, a21 x + a22 y).
  void SetRotationPart(double a11, double a12, double a21, double a22) noexcept {
    myA11 = a11, myA12 = a12, myA21 = a21, myA22 = a22;
  }
  void SetTranslationPart(double x, double y) noexcept { myTranslation.SetCoord(x, y); }

  double A11() const noexcept { return myA11; }
  double A12() const noexcept { return myA12; }
  double A21() const noexcept { return myA21; }
  double A22() const noexcept { return myA22; }
  const gp_XY& TranslationPart() const noexcept { return myTranslation; }

  // The image of a point; of a vector (the matrix only).
  gp_XY Transformed(const gp_XY& point) const noexcept { return Applied(point) + myTranslation; }
  gp_XY Applied(const gp_XY& vector) const noexcept {
    return gp_XY(myA11 * vector.X() + myA12 * vector.Y(), myA21 * vector.X() + myA22 * vector.Y());
  }

private:
  double myA11 = 1.0, myA12 = 0.0, myA21 = 0.0, myA22 = 1.0;
  gp_XY myTranslation{0.0, 0.0};
};

}  // namespace ferrox
