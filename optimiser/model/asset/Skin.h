#pragma once
// A skin: the inverse bind matrices of its joints (one 4x4 matrix per joint)
// and the node ids of the joints and of the skeleton root.
#include "mesh/BufferData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsnx {

struct Skin {
    std::shared_ptr<BufferData> inverseBindMatrices;
    std::vector<std::int32_t> joints;
    std::int32_t skeleton = -1; // -1 when the source names none
    std::string name;
};

} // namespace tsnx
