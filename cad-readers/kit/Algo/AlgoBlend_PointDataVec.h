#pragma once

#include <vector>

#include "kit/Algo/AlgoBlend_PointData.h"
#include "kit/Base/Base_Allocator.h"

namespace ferrox {

using AlgoBlend_PointDataVec = std::vector<AlgoBlend_PointData, Base_Allocator<AlgoBlend_PointData>>;

}  // namespace ferrox
