#pragma once

#include <gp_Dir2d.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_BaseDirection2d.h"
#include "kit/ModelData/ModelData_Transformation2d.h"

namespace ferrox {

// A direction of the plane (see ModelData_BaseDirection2d).
class FERROX_EXPORT ModelData_Direction2d : public ModelData_BaseDirection2d<double> {
public:
  ModelData_Direction2d() = default;
  ModelData_Direction2d(double x, double y) noexcept : ModelData_BaseDirection2d<double>(x, y) {}
  explicit ModelData_Direction2d(const gp_Dir2d& direction) noexcept
      : ModelData_BaseDirection2d<double>(direction.X(), direction.Y()) {}

  static ModelData_Direction2d XDir() noexcept { return ModelData_Direction2d(1.0, 0.0); }
  static ModelData_Direction2d YDir() noexcept { return ModelData_Direction2d(0.0, 1.0); }

  // The direction under the map's matrix, normalised again.
  ModelData_Direction2d& Transform(const ModelData_Transformation2d& transformation) noexcept;

  // Throws Base_Exception for a zero or non-finite direction.
  gp_Dir2d Dir() const;
};

}  // namespace ferrox
