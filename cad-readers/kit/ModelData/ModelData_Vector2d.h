#pragma once

#include "kit/ModelData/ModelData_BaseVector2d.h"

namespace ferrox {

using ModelData_Vector2d = ModelData_BaseVector2d<double>;

}  // namespace ferrox
