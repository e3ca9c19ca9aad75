#pragma once
// Top-down construction of the BVH's tree: runs of 32 or more primitives are
// split by an 8-bin surface-area heuristic along the longest box axis, the
// second child built by another task; shorter runs, and runs without a
// cheaper boundary, by an exact serial sweep over all three axes. A node at
// index i over m primitives owns the indices i .. i + 2m - 2: its first child
// (L primitives) is i + 1, its second child i + 2L.

#include "remesher/Bvh.h"

namespace instantMeshes {

struct Bins {
  uint32_t counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  AABB bounds[8];
};

struct BVHBuildTask {
  BVH& bvh;
  uint32_t nodeIndex;
  uint32_t* begin;
  uint32_t* end;
  uint32_t* scratch;

  // Builds the whole subtree; second children of binned splits run as tasks
  // of one task group, which this call waits for before it returns.
  void execute();
};

// Builds the subtree of `node` over [begin, end) on the calling thread.
void buildSubtreeSerially(BVH& bvh, uint32_t node, uint32_t* begin, uint32_t* end, uint32_t* scratch);

} // namespace instantMeshes
