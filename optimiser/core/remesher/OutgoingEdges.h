#pragma once
// The outgoing directed edges of every vertex in one block, filled by many
// threads at once without locks: the edges leaving vertex v occupy slots
// begin(v) .. end(v) - 1, each holding the edge's end vertex and its number.
// Use: count() every edge by its start vertex, keeping the rank it returns,
// finishCounting(), then insert() every counted edge with its rank. The
// ranks, and so the order inside one vertex's slots, depend on timing. A
// vertex's edges lie side by side, so walking them touches one or two cache
// lines however the faces are ordered.

#include "remesher/Common.h"

#include <atomic>
#include <vector>

namespace instantMeshes {

struct OutSlot {
  uint32_t end;
  uint32_t edge;
};

class OutgoingEdgeTable {
public:
  explicit OutgoingEdgeTable(uint32_t vertices) : offsets_(size_t(vertices) + 1, 0u) {}

  // Counts one more edge leaving `from`; returns its rank among them.
  uint32_t count(uint32_t from) {
    return std::atomic_ref<uint32_t>(offsets_[from]).fetch_add(1, std::memory_order_relaxed);
  }

  // Turns the counts into range starts (an exclusive prefix sum) and sizes
  // the slots.
  void finishCounting() {
    uint32_t sum = 0;
    for (uint32_t& o : offsets_) {
      const uint32_t c = o;
      o = sum;
      sum += c;
    }
    slots_.resize(offsets_.back());
  }

  // A hint that edges of `from` are counted or inserted soon.
  void prefetch(uint32_t from) const { __builtin_prefetch(&offsets_[from], 1); }

  // Every (from, rank) pair names its own slot, so inserts need no atomics.
  void insert(uint32_t from, uint32_t rank, uint32_t end, uint32_t edge) {
    slots_[offsets_[from] + rank] = OutSlot{end, edge};
  }

  // Valid once every counted edge is inserted (and the inserting threads
  // have been joined).
  const OutSlot* begin(uint32_t v) const { return slots_.data() + offsets_[v]; }
  const OutSlot* end(uint32_t v) const { return slots_.data() + offsets_[size_t(v) + 1]; }

private:
  std::vector<uint32_t> offsets_;
  std::vector<OutSlot> slots_;
};

} // namespace instantMeshes
