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

  // No scale and no mirror: what OpenCASCADE's locations can hold.
  bool IsRigid() const noexcept;

private:
  gp_Trsf myTrsf;
};

}  // namespace ferrox
