#pragma once
// The pending-node stack of the BVH walks: 64 entries on the call stack,
// spilling to a growable buffer only when a deeper tree needs more.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace instantMeshes {

class NodeStack {
public:
  bool empty() const { return size_ == 0; }
  void push(uint32_t node) {
    if (size_ < kFixed) fixed_[size_] = node;
    else spill_.push_back(node);
    ++size_;
  }
  uint32_t pop() {
    --size_;
    if (size_ >= kFixed) {
      const uint32_t node = spill_.back();
      spill_.pop_back();
      return node;
    }
    return fixed_[size_];
  }

private:
  static constexpr size_t kFixed = 64;
  uint32_t fixed_[kFixed];
  std::vector<uint32_t> spill_;
  size_t size_ = 0;
};

} // namespace instantMeshes
