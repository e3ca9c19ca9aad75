#include "remesher/BvhBuild.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace instantMeshes {

// The build's own helpers, named so that the tasks' shared state can hold
// them.
namespace bvh_build {

constexpr uint32_t kSerialBelow = 32;
constexpr uint32_t kChunk = 1024;

struct PrimitiveAccess {
  const MatrixXu& F;
  const MatrixXf& V;
  bool triangles;

  // Serial sort key: the point's coordinate, or the sum of the corners'
  // (the binning key is the centroid's, that sum scaled).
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

// A piece of the finished tree: an inner node of a binned split, or a whole
// subtree of the serial sweep (its nodes in order, in a thread's buffer).
// Pieces sorted by their range number give the finished order.
struct Piece {
  uint32_t nodeIndex;
  uint32_t second;                         // binned node: range number of its second child; else INVALID
  const std::vector<BVHTreeNode>* buffer;  // serial subtree: the nodes [start, start + count) of buffer
  uint32_t start;
  uint32_t count;
  AABB box;                                // binned node: its box
};

struct ThreadOutput {
  // Serial subtrees' nodes; an inner node's link is its second child's
  // place in this buffer, a leaf's its first position in primIndices.
  std::vector<BVHTreeNode> nodes;
  std::vector<Piece> pieces;
  // Scratch space of the serial sweep, kept between its subtrees.
  std::vector<SerialTriangle> triangles;
  std::vector<SerialPoint> points;
  std::vector<uint32_t> order, sortedBy[3], rightPart;
  std::vector<uint8_t> onLeft;
  std::vector<std::pair<float, uint32_t>> keyed;
  // `sorted`: bit a set when the run's keys on axis a are distinct and
  // sortedBy[a] holds the run, at its offset, in their order.
  struct Run { uint32_t parent; uint32_t offset; uint32_t count; uint32_t sorted; };
  std::vector<Run> pending;
};

// The serial sweep over the run at `offset` (`count` primitives, read from
// `run`): its nodes are appended to out.nodes in depth-first order, which is
// the order of their range numbers; the leaves' primitives go to
// primIndices. The run's positions in `run` serve as scratch space once the
// primitives are gathered.
template <typename Prim>
void buildSerially(const PrimitiveAccess& acc, ThreadOutput& out, uint32_t nodeIndex, uint32_t offset, uint32_t count,
                   uint32_t* run, uint32_t* primIndices) {
  std::vector<Prim>& prims = [&]() -> std::vector<Prim>& {
    if constexpr (std::is_same_v<Prim, SerialTriangle>) return out.triangles;
    else return out.points;
  }();
  prims.resize(count);
  for (size_t i = 0; i < prims.size(); ++i) prims[i] = gatherSerial(acc, run[i], static_cast<Prim*>(nullptr));
  // The sweep reorders the positions of the gathered primitives, not the
  // primitives themselves.
  std::vector<uint32_t>& order = out.order;
  order.resize(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  out.keyed.resize(count);
  uint32_t* const scratch = run;
  const uint32_t start = uint32_t(out.nodes.size());
  // A run: its place in order (and in the index run and the scratch space,
  // which start at the same offset), and the node whose link is the run's
  // node (INVALID for a first child or the top).
  using Run = ThreadOutput::Run;
  // Pending runs on an explicit stack: the tree depth is not bounded. First
  // children are taken first, so nodes are made in depth-first order.
  std::vector<Run>& pending = out.pending;
  pending.assign(1, Run{INVALID, 0u, count, 0u});
  // Sorts a run by one axis's key: std::sort compares by the key alone, so
  // it makes the comparisons, with the same outcomes, that a sort of the
  // primitive numbers looking their keys up makes, and the order (ties
  // included) is the same. Returns whether no two keys are equivalent: then
  // the sorted order is the only one, whatever order the run was in.
  std::pair<float, uint32_t>* const keyed = out.keyed.data();
  const auto sortByKey = [&](uint32_t* first, uint32_t n, int axis) {
    for (uint32_t i = 0; i < n; ++i) keyed[i] = {prims[first[i]].key(axis), first[i]};
    std::sort(keyed, keyed + n, [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
      return floatLess(a.first, b.first);
    });
    bool distinct = true;
    first[0] = keyed[0].second;
    for (uint32_t i = 1; i < n; ++i) {
      first[i] = keyed[i].second;
      if (!floatLess(keyed[i - 1].first, keyed[i].first)) distinct = false;
    }
    return distinct;
  };
  // Where a run's keys on an axis are distinct, its order on that axis is
  // the only sorted one, and so is every part of it in the same order: the
  // order is kept in sortedBy, split with the run, and the runs below take
  // their orders from it instead of sorting again. The final sort by the
  // best axis takes it too.
  std::vector<uint32_t>* const sortedBy = out.sortedBy;
  for (int axis = 0; axis < 3; ++axis) sortedBy[axis].resize(count);
  out.rightPart.resize(count);
  out.onLeft.resize(count);
  bool distinctOn[3] = {false, false, false};
  while (!pending.empty()) {
    const Run r = pending.back();
    pending.pop_back();
    const uint32_t node = uint32_t(out.nodes.size());
    out.nodes.emplace_back();
    if (r.parent != INVALID) out.nodes[r.parent].link = node;
    const uint32_t m = r.count;
    uint32_t* const first = order.data() + r.offset;
    uint32_t* const areas = scratch + r.offset; // prefix areas, stored as float bits
    float bestCost = float(m);
    int64_t bestIndex = -1;
    int bestAxis = -1;
    BVHTreeNode& nd = out.nodes[node];
    float nodeArea = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
      uint32_t* const known = sortedBy[axis].data() + r.offset;
      if (r.sorted & (1u << axis)) {
        std::copy_n(known, m, first);
        distinctOn[axis] = true;
      } else {
        distinctOn[axis] = sortByKey(first, m, axis);
        if (distinctOn[axis]) std::copy_n(first, m, known);
      }
      SweepBox left;
      for (uint32_t i = 0; i < m; ++i) {
        prims[first[i]].expand(left);
        areas[i] = std::bit_cast<uint32_t>(left.area());
      }
      if (axis == 0) {
        nd.box = left.aabb();
        nodeArea = left.area();
      }
      const float reciprocal = 1.0f / nodeArea;
      SweepBox right;
      for (uint32_t i = m - 1; m > 1 && i >= 1; --i) {
        prims[first[i]].expand(right);
        const float cost = 2.0f + reciprocal * (float(i) * std::bit_cast<float>(areas[i - 1]) + float(m - i) * right.area());
        if (bestCost > cost) {
          bestCost = cost;
          bestIndex = i;
          bestAxis = axis;
        }
      }
    }
    if (bestIndex == -1) {
      nd.header = 2u * m + 1u;
      nd.link = offset + r.offset;
      uint32_t* const indices = primIndices + nd.link;
      for (uint32_t i = 0; i < m; ++i) indices[i] = prims[first[i]].prim;
      continue;
    }
    // The run is in axis 2's order now. With distinct keys the sort by the
    // best axis has only one result, which is already known.
    if (!distinctOn[bestAxis]) sortByKey(first, m, bestAxis);
    else std::copy_n(sortedBy[bestAxis].data() + r.offset, m, first);
    const uint32_t L = uint32_t(bestIndex);
    nd.header = 0;
    // The kept orders split into the children's parts, each in order.
    uint8_t* const onLeft = out.onLeft.data();
    for (uint32_t i = 0; i < m; ++i) onLeft[first[i]] = i < L;
    uint32_t sorted = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (!distinctOn[axis]) continue;
      sorted |= 1u << axis;
      uint32_t* const known = sortedBy[axis].data() + r.offset;
      uint32_t* const right = out.rightPart.data();
      uint32_t left = 0, rightCount = 0;
      for (uint32_t i = 0; i < m; ++i) {
        const uint32_t e = known[i];
        const uint32_t isLeft = onLeft[e];
        known[left] = e;
        right[rightCount] = e;
        left += isLeft;
        rightCount += 1u - isLeft;
      }
      std::copy_n(right, rightCount, known + left);
    }
    pending.push_back({node, r.offset + L, m - L, sorted});
    pending.push_back({INVALID, r.offset, L, sorted});
  }
  out.pieces.push_back({nodeIndex, INVALID, &out.nodes, start, uint32_t(out.nodes.size()) - start, AABB()});
}

// The bins of the primitives in[first .. last): each one's bin goes to
// bin[i]. The bounds are kept on plain floats and expanded as AABB expands
// (the smaller value only when strictly smaller, the larger only when
// strictly larger), by a triangle's corner bounds: the leftmost extreme of a
// sequence does not depend on how it is grouped, so the bits are those of
// expanding by the corners in turn.
struct FlatBins {
  uint32_t counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float lo[8][3], hi[8][3];
  FlatBins() {
    for (int k = 0; k < 8; ++k)
      for (int a = 0; a < 3; ++a) lo[k][a] = std::numeric_limits<float>::infinity(), hi[k][a] = -std::numeric_limits<float>::infinity();
  }
  void add(int k, const float* l, const float* h) {
    counts[k]++;
    for (int a = 0; a < 3; ++a) {
      lo[k][a] = l[a] < lo[k][a] ? l[a] : lo[k][a];
      hi[k][a] = hi[k][a] < h[a] ? h[a] : hi[k][a];
    }
  }
  Bins bins() const {
    Bins b;
    for (int k = 0; k < 8; ++k) {
      b.counts[k] = counts[k];
      if (counts[k]) b.bounds[k] = AABB(Vector3f(lo[k][0], lo[k][1], lo[k][2]), Vector3f(hi[k][0], hi[k][1], hi[k][2]));
    }
    return b;
  }
};

Bins binTriangles(const PrimitiveAccess& acc, const uint32_t* in, uint8_t* bin, uint32_t first, uint32_t last, int axis,
                  float lo, float scale) {
  const uint32_t* const corners = acc.F.data();
  const size_t faceStride = size_t(acc.F.rows());
  const float* const positions = acc.V.data();
  const size_t stride = size_t(acc.V.rows());
  FlatBins b;
  for (uint32_t i = first; i < last; ++i) {
    const uint32_t* const f = corners + faceStride * in[i];
    const float* const p0 = positions + stride * f[0];
    const float* const p1 = positions + stride * f[1];
    const float* const p2 = positions + stride * f[2];
    const int k = binOf(((p0[axis] + p1[axis] + p2[axis]) * 0.33333334f - lo) * scale);
    bin[i] = uint8_t(k);
    float l[3], h[3];
    for (int a = 0; a < 3; ++a) {
      l[a] = p1[a] < p0[a] ? p1[a] : p0[a];
      l[a] = p2[a] < l[a] ? p2[a] : l[a];
      h[a] = p0[a] < p1[a] ? p1[a] : p0[a];
      h[a] = h[a] < p2[a] ? p2[a] : h[a];
    }
    b.add(k, l, h);
  }
  return b.bins();
}

Bins binPoints(const PrimitiveAccess& acc, const uint32_t* in, uint8_t* bin, uint32_t first, uint32_t last, int axis,
               float lo, float scale) {
  const float* const positions = acc.V.data();
  const size_t stride = size_t(acc.V.rows());
  FlatBins b;
  for (uint32_t i = first; i < last; ++i) {
    const float* const p = positions + stride * in[i];
    const int k = binOf((p[axis] - lo) * scale);
    bin[i] = uint8_t(k);
    b.add(k, p, p);
  }
  return b.bins();
}

} // namespace bvh_build

struct BVHBuildTask::Shared {
  bvh_build::PrimitiveAccess acc;
  uint32_t* primIndices;
  uint8_t* bins; // per position: the bin of its primitive in the latest binned split over it
  tbb::enumerable_thread_specific<bvh_build::ThreadOutput> outputs;

  void buildSerially(uint32_t nodeIndex, uint32_t offset, uint32_t count, uint32_t* run) {
    bvh_build::ThreadOutput& out = outputs.local();
    if (acc.triangles) bvh_build::buildSerially<bvh_build::SerialTriangle>(acc, out, nodeIndex, offset, count, run, primIndices);
    else bvh_build::buildSerially<bvh_build::SerialPoint>(acc, out, nodeIndex, offset, count, run, primIndices);
  }
};

void BVHBuildTask::execute() {
  const bvh_build::PrimitiveAccess& acc = shared.acc;
  tbb::task_group children;
  for (;;) {
    const uint32_t m = count;
    if (m < bvh_build::kSerialBelow) {
      shared.buildSerially(nodeIndex, offset, m, run);
      break;
    }
    const int axis = box.largestAxis();
    const float lo = box.min[axis];
    const float scale = 8.0f / (box.max[axis] - lo);

    // Binning by chunks of 1024: each chunk's counts and bounds, and each
    // primitive's bin, which the partition reads again. Bounds merge by
    // minimum and maximum, so the totals do not depend on the grouping.
    const uint32_t chunks = (m + bvh_build::kChunk - 1) / bvh_build::kChunk;
    std::vector<Bins> chunkBins(chunks);
    uint8_t* const bin = shared.bins + offset;
    const uint32_t* const in = run;
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
      for (uint32_t c = r.begin(); c != r.end(); ++c) {
        const uint32_t first = c * bvh_build::kChunk, last = std::min(m, first + bvh_build::kChunk);
        chunkBins[c] = acc.triangles ? bvh_build::binTriangles(acc, in, bin, first, last, axis, lo, scale)
                                     : bvh_build::binPoints(acc, in, bin, first, last, axis, lo, scale);
      }
    });
    Bins bins;
    for (const Bins& b : chunkBins)
      for (int i = 0; i < 8; ++i) {
        bins.counts[i] += b.counts[i];
        bins.bounds[i].expandBy(b.bounds[i]);
      }

    AABB leftBox[8];
    leftBox[0] = bins.bounds[0];
    for (int i = 1; i < 8; ++i) {
      bins.counts[i] += bins.counts[i - 1];
      leftBox[i] = AABB::merge(leftBox[i - 1], bins.bounds[i]);
    }
    int best = -1;
    float bestCost = float(m);
    const float reciprocal = 1.0f / box.surfaceArea();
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
      shared.buildSerially(nodeIndex, offset, m, run);
      break;
    }
    const uint32_t L = bins.counts[best];
    shared.outputs.local().pieces.push_back({nodeIndex, nodeIndex + 2 * L, nullptr, 0, 1, box});

    // Partition into the other buffer: each chunk's places come from a
    // prefix sum in range order, so both parts keep the input order and the
    // tree does not depend on the thread count.
    std::vector<uint32_t> leftStart(chunks), rightStart(chunks);
    uint32_t leftSum = 0, rightSum = L;
    for (uint32_t c = 0; c < chunks; ++c) {
      uint32_t left = 0;
      for (int i = 0; i <= best; ++i) left += chunkBins[c].counts[i];
      leftStart[c] = leftSum;
      rightStart[c] = rightSum;
      leftSum += left;
      rightSum += std::min(m, (c + 1) * bvh_build::kChunk) - c * bvh_build::kChunk - left;
    }
    uint32_t* const out = other;
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
      for (uint32_t c = r.begin(); c != r.end(); ++c) {
        uint32_t l = leftStart[c], rr = rightStart[c];
        for (uint32_t i = c * bvh_build::kChunk, e = std::min(m, i + bvh_build::kChunk); i < e; ++i) {
          const uint32_t prim = in[i];
          if (bin[i] <= best) out[l++] = prim;
          else out[rr++] = prim;
        }
      }
    });

    BVHBuildTask second{shared, nodeIndex + 2 * L, offset + L, m - L, out + L, run + L, bestRight};
    children.run([second] {
      BVHBuildTask task = second;
      task.execute();
    });
    nodeIndex = nodeIndex + 1;
    count = L;
    other = run;
    run = out;
    box = leftBox[best];
  }
  children.wait();
}

void BVHBuildTask::buildTree(BVH& bvh) {
  const uint32_t n = uint32_t(bvh.primIndices_.size());
  uint32_t* const indices = bvh.primIndices_.data();
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, n, 1u << 16), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) indices[i] = i;
  });
  // Each split moves its run into the other buffer; the leaves' primitives
  // land in primIndices whichever buffer held them.
  const std::unique_ptr<uint32_t[]> otherBuffer(new uint32_t[n]);
  const std::unique_ptr<uint8_t[]> bins(new uint8_t[n]);
  Shared shared{bvh_build::accessOf(bvh), indices, bins.get(), {}};
  BVHBuildTask root{shared, 0, 0, n, indices, otherBuffer.get(), bvh.nodes_[0].box};
  root.execute();

  // The pieces in range-number order, sorted by (number, piece) pairs,
  // while the finished node array is made.
  std::vector<const bvh_build::Piece*> all;
  uint32_t total = 0;
  for (const bvh_build::ThreadOutput& out : shared.outputs)
    for (const bvh_build::Piece& p : out.pieces) {
      all.push_back(&p);
      total += p.count;
    }
  std::vector<uint64_t> sorted(all.size());
  for (size_t i = 0; i < all.size(); ++i) sorted[i] = uint64_t(all[i]->nodeIndex) << 32 | i;
  std::vector<BVHTreeNode> nodes;
  tbb::parallel_invoke([&] { nodes.resize(total); }, [&] { tbb::parallel_sort(sorted.begin(), sorted.end()); });
  // Each piece's first place in the finished tree.
  std::vector<uint32_t> numbers(all.size()), places(all.size());
  uint32_t place = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    numbers[i] = uint32_t(sorted[i] >> 32);
    places[i] = place;
    place += all[uint32_t(sorted[i])]->count;
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, sorted.size(), 256), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const bvh_build::Piece& p = *all[uint32_t(sorted[i])];
      const uint32_t at = places[i];
      if (!p.buffer) {
        const size_t second = size_t(std::lower_bound(numbers.begin(), numbers.end(), p.second) - numbers.begin());
        nodes[at] = BVHTreeNode{0, places[second], p.box};
        continue;
      }
      const BVHTreeNode* from = p.buffer->data() + p.start;
      for (uint32_t j = 0; j < p.count; ++j) {
        BVHTreeNode nd = from[j];
        if (!nd.isLeaf()) nd.link = nd.link - p.start + at;
        nodes[at + j] = nd;
      }
    }
  });
  bvh.nodes_ = std::move(nodes);
}

} // namespace instantMeshes
