#pragma once
// Per-vertex singly linked lists of outgoing directed edges, appended to
// without locks by many threads at once: the head lives in V2E, every edge
// record holds its end vertex and the next edge of the same start vertex.

#include "remesher/Common.h"

#include <atomic>
#include <vector>

namespace instantMeshes {

struct OutEdge {
  uint32_t end = 0;
  std::atomic<uint32_t> next{INVALID};
};

// Lock-free append of edge e to the outgoing list of vertex a.
inline void appendEdge(std::atomic_ref<uint32_t> head, std::vector<OutEdge>& edges, uint32_t e) {
  uint32_t expected = INVALID;
  if (head.compare_exchange_strong(expected, e)) return;
  uint32_t cur = expected;
  for (;;) {
    uint32_t want = INVALID;
    if (edges[cur].next.compare_exchange_strong(want, e)) return;
    cur = want;
  }
}

} // namespace instantMeshes
