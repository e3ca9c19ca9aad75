#include "remesher/BvhBuild.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>
#include <vector>

namespace instantMeshes {
namespace {

constexpr uint32_t kSerialBelow = 32;
constexpr uint32_t kChunk = 1024;

struct PrimitiveAccess {
  const MatrixXu& F;
  const MatrixXf& V;
  bool triangles;

  // Binning and partition key: the point's or the centroid's coordinate.
  float key(uint32_t prim, int axis) const {
    if (!triangles) return V(axis, prim);
    return (V(axis, F(0, prim)) + V(axis, F(1, prim)) + V(axis, F(2, prim))) * 0.33333334f;
  }
  // Serial sort key: the same order without the scaling.
  float sortKey(uint32_t prim, int axis) const {
    if (!triangles) return V(axis, prim);
    return V(axis, F(0, prim)) + V(axis, F(1, prim)) + V(axis, F(2, prim));
  }
  void expand(AABB& box, uint32_t prim) const {
    if (!triangles) {
      box.expandBy(Vector3f(V.col(prim)));
      return;
    }
    for (int c = 0; c < 3; ++c) box.expandBy(Vector3f(V.col(F(c, prim))));
  }
};

PrimitiveAccess accessOf(const BVH& bvh) {
  return {*bvh.faceMatrix(), *bvh.positionMatrix(), bvh.isTriangleMode()};
}

int binOf(float value) {
  // Truncation toward zero; negative or NaN -> 0, 8 or more -> 7.
  if (!(value > 0.0f)) return 0;
  if (value >= 8.0f) return 7;
  return int(value);
}

} // namespace

namespace {

// The boxes of the serial sweep, on plain floats: expanding takes the
// smaller (larger) value only when it is strictly smaller (larger), and the
// area adds its products in the same order, as AABB does, so the bits are
// AABB's.
struct SweepBox {
  float lo[3] = {kInf, kInf, kInf};
  float hi[3] = {-kInf, -kInf, -kInf};
  static constexpr float kInf = std::numeric_limits<float>::infinity();

  void expand(const float* l, const float* h) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = l[a] < lo[a] ? l[a] : lo[a];
      hi[a] = hi[a] < h[a] ? h[a] : hi[a];
    }
  }
  float area() const {
    const float ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
    return 2.0f * ((ex * ey + ex * ez) + ez * ey);
  }
  AABB aabb() const { return AABB(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2])); }
};

// What the serial sweep reads of a primitive, gathered once per subtree so
// that the sorts and sweeps read it in run order: a point, or a triangle's
// three sort keys and the box of its corners (expanding a box by that box
// gives the bits that expanding it by the corners in turn gives).
struct SerialPoint {
  float c[3];
  uint32_t prim;
  float key(int axis) const { return c[axis]; }
  void expand(SweepBox& box) const { box.expand(c, c); }
};
struct SerialTriangle {
  float keys[3];
  float lo[3], hi[3];
  uint32_t prim;
  float key(int axis) const { return keys[axis]; }
  void expand(SweepBox& box) const { box.expand(lo, hi); }
};

SerialPoint gatherSerial(const PrimitiveAccess& acc, uint32_t prim, SerialPoint*) {
  return {{acc.V(0, prim), acc.V(1, prim), acc.V(2, prim)}, prim};
}
SerialTriangle gatherSerial(const PrimitiveAccess& acc, uint32_t prim, SerialTriangle*) {
  SerialTriangle t;
  AABB bounds;
  acc.expand(bounds, prim);
  for (int axis = 0; axis < 3; ++axis) {
    t.keys[axis] = acc.sortKey(prim, axis);
    t.lo[axis] = bounds.min[axis];
    t.hi[axis] = bounds.max[axis];
  }
  t.prim = prim;
  return t;
}

template <typename Prim>
void buildSerially(BVH& bvh, std::vector<BVHTreeNode>& nodes, uint32_t* base, uint32_t node, uint32_t* begin,
                   uint32_t* end, uint32_t* scratch) {
  const PrimitiveAccess acc = accessOf(bvh);
  std::vector<Prim> prims(size_t(end - begin));
  for (size_t i = 0; i < prims.size(); ++i) prims[i] = gatherSerial(acc, begin[i], static_cast<Prim*>(nullptr));
  // A run: its node, and its place in prims (and in the index run and the
  // scratch space, which start at the same offset).
  struct Run { uint32_t node; uint32_t offset; uint32_t count; };
  // Pending runs on an explicit stack: the tree depth is not bounded.
  std::vector<Run> pending{{node, 0u, uint32_t(end - begin)}};
  // Sorts a run by one axis's key: std::sort compares by the key alone, so
  // it makes the comparisons, with the same outcomes, that a sort of the
  // primitive numbers looking their keys up makes, and the order (ties
  // included) is the same. Returns whether no two keys are equivalent: then
  // the sorted order is the only one, whatever order the run was in.
  const auto sortByKey = [](Prim* first, uint32_t count, int axis) {
    std::sort(first, first + count, [axis](const Prim& a, const Prim& b) { return floatLess(a.key(axis), b.key(axis)); });
    for (uint32_t i = 1; i < count; ++i)
      if (!floatLess(first[i - 1].key(axis), first[i].key(axis))) return false;
    return true;
  };
  // The orders of the first two axes, kept for the final sort by the best
  // axis when their keys are distinct.
  std::vector<Prim> sortedBy[2];
  bool distinctOn[3] = {false, false, false};
  while (!pending.empty()) {
    const Run run = pending.back();
    pending.pop_back();
    const uint32_t m = run.count;
    Prim* const first = prims.data() + run.offset;
    uint32_t* const areas = scratch + run.offset; // prefix areas, stored as float bits
    float bestCost = float(m);
    int64_t bestIndex = -1;
    int bestAxis = -1;
    BVHTreeNode& nd = nodes[run.node];
    float nodeArea = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
      distinctOn[axis] = sortByKey(first, m, axis);
      if (axis < 2 && distinctOn[axis]) sortedBy[axis].assign(first, first + m);
      SweepBox left;
      for (uint32_t i = 0; i < m; ++i) {
        first[i].expand(left);
        areas[i] = std::bit_cast<uint32_t>(left.area());
      }
      if (axis == 0) {
        nd.box = left.aabb();
        nodeArea = left.area();
      }
      const float reciprocal = 1.0f / nodeArea;
      SweepBox right;
      for (uint32_t i = m - 1; m > 1 && i >= 1; --i) {
        first[i].expand(right);
        const float cost = 2.0f + reciprocal * (float(i) * std::bit_cast<float>(areas[i - 1]) + float(m - i) * right.area());
        if (bestCost > cost) {
          bestCost = cost;
          bestIndex = i;
          bestAxis = axis;
        }
      }
    }
    uint32_t* const indices = begin + run.offset;
    if (bestIndex == -1) {
      nd.header = 2u * m + 1u;
      nd.link = uint32_t(indices - base);
      for (uint32_t i = 0; i < m; ++i) indices[i] = first[i].prim;
      continue;
    }
    // The run is in axis 2's order now. With distinct keys the sort by the
    // best axis has only one result, which is already known.
    if (!distinctOn[bestAxis]) sortByKey(first, m, bestAxis);
    else if (bestAxis < 2) std::copy(sortedBy[bestAxis].begin(), sortedBy[bestAxis].end(), first);
    const uint32_t L = uint32_t(bestIndex);
    nd.header = 0;
    nd.link = run.node + 2u * L;
    pending.push_back({run.node + 2u * L, run.offset + L, m - L});
    pending.push_back({run.node + 1u, run.offset, L});
  }
}

} // namespace

void buildSubtreeSerially(BVH& bvh, uint32_t node, uint32_t* begin, uint32_t* end, uint32_t* scratch) {
  if (bvh.isTriangleMode()) buildSerially<SerialTriangle>(bvh, bvh.nodes_, bvh.primIndices_.data(), node, begin, end, scratch);
  else buildSerially<SerialPoint>(bvh, bvh.nodes_, bvh.primIndices_.data(), node, begin, end, scratch);
}

void BVHBuildTask::execute() {
  const PrimitiveAccess acc = accessOf(bvh);
  tbb::task_group children;
  for (;;) {
    const uint32_t m = uint32_t(end - begin);
    if (m < kSerialBelow) {
      buildSubtreeSerially(bvh, nodeIndex, begin, end, scratch);
      break;
    }
    BVHTreeNode& nd = bvh.nodes_[nodeIndex];
    const int axis = nd.box.largestAxis();
    const float lo = nd.box.min[axis];
    const float scale = 8.0f / (nd.box.max[axis] - lo);
    uint32_t* const run = begin;

    Bins bins = tbb::parallel_reduce(
        tbb::blocked_range<uint32_t>(0u, m, kChunk), Bins(),
        [&](const tbb::blocked_range<uint32_t>& r, Bins b) {
          for (uint32_t i = r.begin(); i != r.end(); ++i) {
            const uint32_t prim = run[i];
            const int bin = binOf((acc.key(prim, axis) - lo) * scale);
            b.counts[bin]++;
            acc.expand(b.bounds[bin], prim);
          }
          return b;
        },
        [](const Bins& a, const Bins& b) {
          Bins r;
          for (int i = 0; i < 8; ++i) {
            r.counts[i] = a.counts[i] + b.counts[i];
            r.bounds[i] = AABB::merge(a.bounds[i], b.bounds[i]);
          }
          return r;
        });

    AABB leftBox[8];
    leftBox[0] = bins.bounds[0];
    for (int i = 1; i < 8; ++i) {
      bins.counts[i] += bins.counts[i - 1];
      leftBox[i] = AABB::merge(leftBox[i - 1], bins.bounds[i]);
    }
    int best = -1;
    float bestCost = float(m);
    const float reciprocal = 1.0f / nd.box.surfaceArea();
    AABB rightBox = bins.bounds[7], bestRight;
    for (int i = 6; i >= 0; --i) {
      const float cost = 2.0f + reciprocal * (float(bins.counts[i]) * leftBox[i].surfaceArea() +
                                              float(m - bins.counts[i]) * rightBox.surfaceArea());
      if (bestCost > cost) {
        best = i;
        bestCost = cost;
        bestRight = rightBox;
      }
      rightBox.expandBy(bins.bounds[i]);
    }
    if (best == -1) {
      buildSubtreeSerially(bvh, nodeIndex, begin, end, scratch);
      break;
    }
    const uint32_t L = bins.counts[best];
    bvh.nodes_[nodeIndex + 1].box = leftBox[best];
    bvh.nodes_[nodeIndex + 2 * L].box = bestRight;
    nd.header = 0;
    nd.link = nodeIndex + 2 * L;

    // Partition: chunks of 1024 count first; their places come from a prefix
    // sum in range order, so both parts keep the input order and the tree
    // does not depend on the thread count.
    const uint32_t chunks = (m + kChunk - 1) / kChunk;
    std::vector<uint32_t> leftCounts(chunks);
    auto goesLeft = [&](uint32_t prim) {
      return saturatingInt((acc.key(prim, axis) - lo) * scale) <= best;
    };
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
      for (uint32_t c = r.begin(); c != r.end(); ++c) {
        uint32_t count = 0;
        for (uint32_t i = c * kChunk, e = std::min(m, i + kChunk); i < e; ++i) count += goesLeft(run[i]);
        leftCounts[c] = count;
      }
    });
    std::vector<uint32_t> leftStart(chunks), rightStart(chunks);
    uint32_t leftSum = 0, rightSum = L;
    for (uint32_t c = 0; c < chunks; ++c) {
      leftStart[c] = leftSum;
      rightStart[c] = rightSum;
      leftSum += leftCounts[c];
      rightSum += std::min(m, (c + 1) * kChunk) - c * kChunk - leftCounts[c];
    }
    uint32_t* const out = scratch;
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
      for (uint32_t c = r.begin(); c != r.end(); ++c) {
        uint32_t l = leftStart[c], rr = rightStart[c];
        for (uint32_t i = c * kChunk, e = std::min(m, i + kChunk); i < e; ++i) {
          const uint32_t prim = run[i];
          if (goesLeft(prim)) out[l++] = prim;
          else out[rr++] = prim;
        }
      }
    });
    std::copy(out, out + m, run);

    BVHBuildTask second{bvh, nodeIndex + 2 * L, begin + L, end, scratch + L};
    children.run([second] {
      BVHBuildTask task = second;
      task.execute();
    });
    nodeIndex = nodeIndex + 1;
    end = begin + L;
  }
  children.wait();
}

} // namespace instantMeshes
