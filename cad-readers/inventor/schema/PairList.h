#pragma once

#include <cstdint>
#include <vector>

namespace ferrox::internal {

// A stored list of 64-bit pairs (each the u32 pair read as one u64, the
// first u32 the low half) with its container, key and value type codes.
struct PairList {
  std::uint32_t ListType = 0xFFFFFFFFu;
  std::uint32_t KeyType = 0xFFFFFFFFu;
  std::uint32_t ValueType = 0xFFFFFFFFu;
  std::vector<std::uint64_t> Entries;
};

}  // namespace ferrox::internal
