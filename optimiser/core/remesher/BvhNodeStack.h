#pragma once
// The pending-node stack of the BVH walks: 64 entries on the call stack,
// spilling to a growable buffer only when a deeper tree needs more.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace instantMeshes {

template <typename Entry>
class BasicNodeStack {
public:
  bool empty() const { return size_ == 0; }
  void push(const Entry& entry) {
    if (size_ < kFixed) fixed_[size_] = entry;
    else spill_.push_back(entry);
    ++size_;
  }
  // push(entry) when `take` holds, without a branch on it while the entries
  // fit on the call stack.
  void pushIf(bool take, const Entry& entry) {
    if (size_ < kFixed) {
      fixed_[size_] = entry;
      size_ += take ? 1u : 0u;
    } else if (take) {
      push(entry);
    }
  }
  Entry pop() {
    --size_;
    if (size_ >= kFixed) {
      const Entry entry = spill_.back();
      spill_.pop_back();
      return entry;
    }
    return fixed_[size_];
  }

private:
  static constexpr size_t kFixed = 64;
  Entry fixed_[kFixed];
  std::vector<Entry> spill_;
  size_t size_ = 0;
};

using NodeStack = BasicNodeStack<uint32_t>;

} // namespace instantMeshes
