#pragma once
// The bounded candidate heap of the k-nearest queries. Once k candidates are
// held they form a max-heap on the squared distance, and each further one is
// added by the standard library's push-heap followed by pop-heap and removal
// of the back. pushPopMax does the same in place: the same element moves as
// libstdc++'s push_heap, pop_heap (and its adjust-heap step) make, so the kept
// candidates and their order are the same, ties included, but without growing
// and shrinking the list and with the comparisons inlined.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace instantMeshes {

using DistanceAndPrim = std::pair<float, uint32_t>;

// h[0, len) is a max-heap on .first (len >= 1). Afterwards it holds the len
// smallest of its elements and x, arranged as push_heap on [0, len + 1) with
// x at the back, then pop_heap on [0, len + 1), would leave [0, len).
inline void pushPopMax(DistanceAndPrim* h, size_t len, DistanceAndPrim x) {
  // push_heap: x rises from slot len (held in `back`, not in the array)
  // while its parent is smaller.
  DistanceAndPrim back;
  size_t hole = len;
  bool inArray = false; // whether the hole has left slot len
  while (hole > 0) {
    const size_t parent = (hole - 1) / 2;
    if (!(h[parent].first < x.first)) break;
    if (inArray) h[hole] = h[parent];
    else back = h[parent];
    inArray = true;
    hole = parent;
  }
  if (inArray) h[hole] = x;
  else back = x;
  // pop_heap: the back element fills the root's hole, which first sinks
  // along the larger children to the bottom and then rises again.
  const DistanceAndPrim value = back;
  hole = 0;
  size_t second = 0;
  while (second < (len - 1) / 2) {
    second = 2 * (second + 1);
    if (h[second].first < h[second - 1].first) --second;
    h[hole] = h[second];
    hole = second;
  }
  if ((len & 1) == 0 && second == (len - 2) / 2) {
    second = 2 * (second + 1);
    h[hole] = h[second - 1];
    hole = second - 1;
  }
  while (hole > 0) {
    const size_t parent = (hole - 1) / 2;
    if (!(h[parent].first < value.first)) break;
    h[hole] = h[parent];
    hole = parent;
  }
  h[hole] = value;
}

} // namespace instantMeshes
