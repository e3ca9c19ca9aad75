#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Transformation.h"

namespace ferrox {

// Tests on placements.
class FERROX_EXPORT Algo_Transform {
public:
  // True when the transformation moves no point by more than the tolerance
  // relative to a unit length (rotation, scale and translation within it).
  static bool IsIdentity(const ModelData_Transformation& transformation, double tolerance = 1e-12);
};

}  // namespace ferrox
