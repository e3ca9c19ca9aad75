#pragma once

// MultiSFHIterator: walks several frame histories in step by item id (frames
// or entity features), reporting at each id the histories that hold an item
// with it, in ascending history index. Ids come in ascending order when each
// history holds one concrete item kind; 2147483647 marks the end (an item
// with that id is never visited). The histories are referenced, not copied,
// and must stay unchanged while the iterator is used.

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace MultiSFHDetail {
template <typename K>
struct Range;
template <>
struct Range<SFHFrame> {
  using Position = SparseFrameHistory::FramePosition;
  static int32_t classId() { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }
  static Position begin(SparseFrameHistory& h) { return h.framesBegin(classId()); }
  static Position end(SparseFrameHistory& h) { return h.framesEnd(classId()); }
};
template <>
struct Range<SFHEntityFeature> {
  using Position = SparseFrameHistory::EntityPosition;
  static int32_t classId() { return TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>(); }
  static Position begin(SparseFrameHistory& h) { return h.entityFeaturesBegin(classId()); }
  static Position end(SparseFrameHistory& h) { return h.entityFeaturesEnd(classId()); }
};
}  // namespace MultiSFHDetail

template <typename K>
class MultiSFHIterator {
 public:
  using R = MultiSFHDetail::Range<K>;
  using Position = typename R::Position;
  using Item = std::pair<uint64_t, Position>;
  static constexpr int32_t kExhausted = std::numeric_limits<int32_t>::max();

  explicit MultiSFHIterator(const std::vector<std::shared_ptr<SparseFrameHistory>>& histories)
      : histories_(histories) {
    positions_.reserve(histories.size());
    for (const auto& h : histories_) {
      positions_.push_back(R::begin(*h));
      if (positions_.back() != R::end(*h) && positions_.back()->first < currentId)
        currentId = positions_.back()->first;
    }
  }

  std::vector<Item> currentItems() const {
    std::vector<Item> items;
    for (std::size_t k = 0; k < positions_.size(); ++k)
      if (positions_[k] != R::end(*histories_[k]) && positions_[k]->first == currentId)
        items.emplace_back(uint64_t(k), positions_[k]);
    return items;
  }

  void advance() {
    int32_t next = kExhausted;
    for (std::size_t k = 0; k < positions_.size(); ++k) {
      if (positions_[k] == R::end(*histories_[k])) continue;
      if (positions_[k]->first == currentId) ++positions_[k];
      if (positions_[k] != R::end(*histories_[k]) && positions_[k]->first < next) next = positions_[k]->first;
    }
    currentId = next;
  }

  int32_t currentId = kExhausted;

 private:
  const std::vector<std::shared_ptr<SparseFrameHistory>>& histories_;
  std::vector<Position> positions_;
};

}  // namespace KRV
