#pragma once

#include <cstdint>
#include <vector>

namespace ferrox::internal {

// A stored list of u32 values with its container and element type codes.
struct ValueList {
  std::uint32_t ListType = 0xFFFFFFFFu;
  std::uint32_t ElementType = 0xFFFFFFFFu;
  std::vector<std::uint32_t> Values;
};

}  // namespace ferrox::internal
