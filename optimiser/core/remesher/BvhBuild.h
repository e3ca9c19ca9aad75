#pragma once
// Top-down construction of the BVH's tree: runs of 32 or more primitives are
// split by an 8-bin surface-area heuristic along the longest box axis, the
// second child built by another task; shorter runs, and runs without a
// cheaper boundary, by an exact serial sweep over all three axes.
//
// Nodes are numbered while building by their index range: a node at number
// i over m primitives owns the numbers i .. i + 2m - 2, its first child (L
// primitives) is i + 1, its second child i + 2L. Leaves of several
// primitives leave numbers unused; the finished tree keeps the nodes in
// that numbering's order, without the gaps. Neither depends on the thread
// count or the schedule.

#include "remesher/Bvh.h"

namespace instantMeshes {

struct Bins {
  uint32_t counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  AABB bounds[8];
};

struct BVHBuildTask {
  struct Shared; // what all tasks of one build write to

  Shared& shared;
  uint32_t nodeIndex; // number in the range numbering
  uint32_t offset;    // the run's first position in primIndices
  uint32_t count;     // primitives in the run
  uint32_t* run;      // the run's primitives, in one of the two index buffers
  uint32_t* other;    // the same positions in the other buffer
  AABB box;           // bounds of the run's primitives

  // Builds the whole subtree; second children of binned splits run as tasks
  // of one task group, which this call waits for before it returns.
  void execute();

  // Builds the tree of `bvh` over its primitives 0 .. n - 1 (n > 0) inside
  // the box its root node holds: fills nodes_ and primIndices_.
  static void buildTree(BVH& bvh);
};

} // namespace instantMeshes
