/*
 * Composes and inverts placements, and splits one into a rigid part and a scale factor. IsRigid
 * decides when small rounding in a rotation counts as no scale, and ScalePart relies on it.
 */
#include "kit/ModelData/ModelData_Transformation.h"

#include <Standard_Failure.hxx>
#include <gp_Mat.hxx>
#include <gp_Quaternion.hxx>
#include <gp_Vec.hxx>

#include <cmath>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

ModelData_Transformation& ModelData_Transformation::Multiply(const ModelData_Transformation& inner) {
  // The product applies inner to a point first, then this placement.
  myTrsf.Multiply(inner.myTrsf);
  return *this;
}

ModelData_Transformation ModelData_Transformation::Multiplied(const ModelData_Transformation& inner) const {
  ModelData_Transformation result(*this);
  result.Multiply(inner);
  return result;
}

ModelData_Transformation& ModelData_Transformation::Invert() {
  try {
    myTrsf.Invert();
  } catch (const Standard_Failure& failure) {
    throw Base_Exception(Base_UTF16String("transformation without an inverse: ") + failure.GetMessageString());
  }
  return *this;
}

namespace {

constexpr double kRotationTolerance = 1e-5;

// Whether the columns of the matrix are unit vectors at right angles to each
// other, within the tolerance.
bool Orthonormal(const gp_Mat& m) noexcept {
  // The dot product is symmetric, so six pairs cover all nine. Diagonal ones are squared lengths:
  // columns of length 1.00001 give about 1.00002 and fail.
  for (int i = 1; i <= 3; ++i) {
    for (int j = i; j <= 3; ++j) {
      const double dot = m.Value(1, i) * m.Value(1, j) + m.Value(2, i) * m.Value(2, j) + m.Value(3, i) * m.Value(3, j);
      // Written as a negated comparison so that a NaN, which compares false, is refused too.
      if (!(std::abs(dot - (i == j ? 1.0 : 0.0)) <= kRotationTolerance)) return false;
    }
  }
  return true;
}

}  // namespace

bool ModelData_Transformation::IsRigid() const noexcept {
  const gp_Mat linear = myTrsf.VectorialPart();
  return !myTrsf.IsNegative() && linear.Determinant() > 0 && Orthonormal(linear);
}

gp_Trsf ModelData_Transformation::RigidPart() const {
  gp_Trsf rigid;
  const gp_Mat rotation = myTrsf.HVectorialPart();
  const gp_Mat identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  // The comparison is exact: an untouched rotation skips the quaternion, and a pure translation
  // picks up no rounding.
  bool turned = false;
  for (int r = 1; r <= 3 && !turned; ++r) {
    for (int c = 1; c <= 3 && !turned; ++c) turned = rotation.Value(r, c) != identity.Value(r, c);
  }
  if (turned) {
    gp_Quaternion quaternion = myTrsf.GetRotation();
    quaternion.Normalize();
    rigid.SetRotation(quaternion);
  }
  if (myTrsf.TranslationPart().Modulus() > 0) rigid.SetTranslationPart(gp_Vec(myTrsf.TranslationPart()));
  return rigid;
}

double ModelData_Transformation::ScalePart() const noexcept {
  if (IsRigid()) return 1.0;
  const double scale = myTrsf.ScaleFactor();
  // The matrix is tested without its factor here, so -1.000004 over an orthonormal matrix gives
  // exactly -1, while -2 is returned unchanged.
  if (scale < 0 && std::abs(scale + 1.0) <= kRotationTolerance && Orthonormal(myTrsf.HVectorialPart())) return -1.0;
  return scale;
}

}  // namespace ferrox
