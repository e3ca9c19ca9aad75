#pragma once

#include <gp_Trsf.hxx>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// A placement: rotation, translation and a scale factor (a negative factor
// mirrors), over gp_Trsf. The identity by default.
class FERROX_EXPORT ModelData_Transformation {
public:
  ModelData_Transformation() = default;
  explicit ModelData_Transformation(const gp_Trsf& transformation) : myTrsf(transformation) {}

  const gp_Trsf& Trsf() const noexcept { return myTrsf; }

  // This placement after the other: the receiver stands for the outer one.
  ModelData_Transformation& Multiply(const ModelData_Transformation& inner);
  // Throws Base_Exception for a transformation without an inverse.
  ModelData_Transformation& Invert();
  ModelData_Transformation Multiplied(const ModelData_Transformation& inner) const;

  // No scale and no mirror: the 3 x 3 part is orthonormal within 1e-5 with
  // a positive determinant. CAD systems write rotations with a few decimals
  // (six give determinants 1 +- 1e-6), which such a placement stands for.
  bool IsRigid() const noexcept;
  // The rotation of this placement, orthonormalised through a quaternion,
  // and its translation, with a scale factor of exactly one: what
  // OpenCASCADE's locations hold (they refuse scale factors 1e-14 off one).
  gp_Trsf RigidPart() const;
  // The uniform factor that scales (negative: mirrors through the origin)
  // before RigidPart() to give this placement: one for a rigid placement,
  // -1 for a rotation within 1e-5 after a mirror.
  double ScalePart() const noexcept;

private:
  gp_Trsf myTrsf;
};

}  // namespace ferrox
