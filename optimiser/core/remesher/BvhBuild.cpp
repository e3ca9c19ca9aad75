#include "remesher/BvhBuild.h"

#include "remesher/HugePageAllocator.h"

#include "base/HugePages.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_group.h>

#include <emmintrin.h>

#include <algorithm>
#include <limits>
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


// The serial sweep runs the three axes side by side in the lanes of SSE
// vectors: lane a holds the box of the run in axis a's order. Expanding takes
// the smaller (larger) value only when it is strictly smaller (larger), as
// AABB does: _mm_min_ps(l, lo) is l < lo ? l : lo and _mm_max_ps(h, hi) is
// h > hi ? h : hi, NaN included. The area adds its products in AABB's order,
// so every lane holds the bits a scalar sweep over that axis would.
struct LaneBox {
  __m128 lo[3], hi[3]; // per coordinate, one lane per axis order
  LaneBox() {
    for (int c = 0; c < 3; ++c) lo[c] = _mm_set1_ps(std::numeric_limits<float>::infinity()),
                                hi[c] = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  }
  void expand(const __m128* l, const __m128* h) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = _mm_min_ps(l[c], lo[c]);
      hi[c] = _mm_max_ps(h[c], hi[c]);
    }
  }
  __m128 area() const {
    const __m128 ex = _mm_sub_ps(hi[0], lo[0]), ey = _mm_sub_ps(hi[1], lo[1]), ez = _mm_sub_ps(hi[2], lo[2]);
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ey), _mm_mul_ps(ex, ez)), _mm_mul_ps(ez, ey));
    return _mm_mul_ps(_mm_set1_ps(2.0f), sum);
  }
};

// Lanes 0-2 of a, b and c, one coordinate per vector: out[k] holds
// (a[k], b[k], c[k], c[k]).
inline void transpose3(__m128 a, __m128 b, __m128 c, __m128* out) {
  const __m128 ab0 = _mm_unpacklo_ps(a, b), ab1 = _mm_unpackhi_ps(a, b);
  const __m128 cc0 = _mm_unpacklo_ps(c, c), cc1 = _mm_unpackhi_ps(c, c);
  out[0] = _mm_movelh_ps(ab0, cc0);
  out[1] = _mm_movehl_ps(cc0, ab0);
  out[2] = _mm_movelh_ps(ab1, cc1);
}

// What the serial sweep reads of a primitive, gathered once per subtree so
// that the sorts and sweeps read it in run order: a point, or a triangle's
// three sort keys and the box of its corners (expanding a box by that box
// gives the bits that expanding it by the corners in turn gives). Lanes 0-2
// of the loads are the coordinates; lane 3 is never read.
struct SerialPoint {
  float c[3];
  uint32_t prim;
  float key(int axis) const { return c[axis]; }
  static constexpr int kLaneVectors = 3; // one per coordinate, shared by lo and hi
  // The coordinates of the run's primitives at a, b and c, per coordinate.
  static void lanes(const SerialPoint& a, const SerialPoint& b, const SerialPoint& c, __m128* out) {
    transpose3(_mm_loadu_ps(a.c), _mm_loadu_ps(b.c), _mm_loadu_ps(c.c), out);
  }
  static const __m128* high(const __m128* lanes) { return lanes; }
};
struct SerialTriangle {
  float keys[3];
  float lo[3], hi[3];
  uint32_t prim;
  float key(int axis) const { return keys[axis]; }
  static constexpr int kLaneVectors = 6; // lo per coordinate, then hi
  static void lanes(const SerialTriangle& a, const SerialTriangle& b, const SerialTriangle& c, __m128* out) {
    transpose3(_mm_loadu_ps(a.lo), _mm_loadu_ps(b.lo), _mm_loadu_ps(c.lo), out);
    transpose3(_mm_loadu_ps(a.hi), _mm_loadu_ps(b.hi), _mm_loadu_ps(c.hi), out + 3);
  }
  static const __m128* high(const __m128* lanes) { return lanes + 3; }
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

// Four float keys as signed integers in floatLess's order: both zeros map to
// 0, every NaN to the largest int (above +inf), so two keys are equivalent
// exactly when their integers are equal.
inline __m128i orderKeys(__m128 keys) {
  const __m128i bits = _mm_castps_si128(keys);
  const __m128i negative = _mm_srai_epi32(bits, 31);
  const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i ordered = _mm_sub_epi32(_mm_xor_si128(magnitude, negative), negative);
  const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(keys, keys));
  return _mm_or_si128(_mm_andnot_si128(nan, ordered), _mm_and_si128(nan, _mm_set1_epi32(0x7FFFFFFF)));
}

// Runs up to this long are sorted by counting ranks.
constexpr uint32_t kRankSortUpTo = 32;

// The per-thread node buffers and the build's index buffers reach tens of
// megabytes and are new on every build: on huge pages they take a page fault
// per 2 MiB instead of per 4 KiB.
using NodeBuffer = std::vector<BVHTreeNode, HugePageAllocator<BVHTreeNode>>;
template <typename T>
struct HugeArray {
  T* data;
  size_t size;
  explicit HugeArray(size_t n) : data(HugePageAllocator<T>().allocate(n)), size(n) {}
  HugeArray(const HugeArray&) = delete;
  HugeArray& operator=(const HugeArray&) = delete;
  ~HugeArray() { HugePageAllocator<T>().deallocate(data, size); }
};

// A piece of the finished tree: an inner node of a binned split, or a whole
// subtree of the serial sweep (its nodes in order, in a thread's buffer).
// Pieces sorted by their range number give the finished order.
struct Piece {
  uint32_t nodeIndex;
  uint32_t second;                         // binned node: range number of its second child; else INVALID
  const NodeBuffer* buffer;                // serial subtree: the nodes [start, start + count) of buffer
  uint32_t start;
  uint32_t count;
  AABB box;                                // binned node: its box
};

struct ThreadOutput {
  // Serial subtrees' nodes; an inner node's link is its second child's
  // place in this buffer, a leaf's its first position in primIndices.
  NodeBuffer nodes;
  std::vector<Piece> pieces;
  // Scratch space of the serial sweep, kept between its subtrees.
  std::vector<SerialTriangle> triangles;
  std::vector<SerialPoint> points;
  std::vector<uint32_t> order, sortedBy[3], sortedHere[3], rightPart;
  std::vector<uint8_t> onLeft;
  std::vector<std::pair<float, uint32_t>> keyed;
  // Per position: the primitives' coordinate lanes, then the left boxes'
  // areas (the vector wrapped so that the element type keeps its alignment).
  struct Lanes { __m128 v; };
  std::vector<Lanes> lanes;
  // `sorted`: bit a set when the run's keys on axis a are distinct and
  // sortedBy[a] holds the run, at its offset, in their order.
  struct Run { uint32_t parent; uint32_t offset; uint32_t count; uint32_t sorted; };
  std::vector<Run> pending;
};

// The serial sweep over the run at `offset` (`count` primitives, read from
// `run`): its nodes are appended to out.nodes in depth-first order, which is
// the order of their range numbers; the leaves' primitives go to
// primIndices.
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
  const uint32_t start = uint32_t(out.nodes.size());
  // A run: its place in order, and the node whose link is the run's node
  // (INVALID for a first child or the top).
  using Run = ThreadOutput::Run;
  // Pending runs on an explicit stack: the tree depth is not bounded. First
  // children are taken first, so nodes are made in depth-first order.
  std::vector<Run>& pending = out.pending;
  pending.assign(1, Run{INVALID, 0u, count, 0u});
  // Sorts the run `in` by one axis's key into `to` as std::sort on (key,
  // position) pairs compared by the key alone sorts it: that makes the
  // comparisons, with the same outcomes, that a sort of the primitive
  // numbers looking their keys up makes, and the order (ties included) is
  // the same. Returns whether no two keys are equivalent: then the sorted
  // order is the only one, whatever order the run was in.
  std::pair<float, uint32_t>* const keyed = out.keyed.data();
  const auto sortByKey = [&](const uint32_t* in, uint32_t* to, uint32_t n, int axis) {
    for (uint32_t i = 0; i < n; ++i) keyed[i] = {prims[in[i]].key(axis), in[i]};
    std::sort(keyed, keyed + n, [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
      return floatLess(a.first, b.first);
    });
    bool distinct = true;
    to[0] = keyed[0].second;
    for (uint32_t i = 1; i < n; ++i) {
      to[i] = keyed[i].second;
      if (!floatLess(keyed[i - 1].first, keyed[i].first)) distinct = false;
    }
    return distinct;
  };
  // Short runs count each key's rank, the number of keys below it, instead:
  // where no two keys are equivalent the ranks are the positions of the only
  // sorted order, written to `distinctTo`. Otherwise two keys share a rank,
  // and the run is sorted by sortByKey into `to`, from the same order `in`.
  const auto sortRun = [&](const uint32_t* in, uint32_t* distinctTo, uint32_t* to, uint32_t n, int axis) {
    if (n > kRankSortUpTo) {
      const bool distinct = sortByKey(in, to, n, axis);
      if (distinct) std::copy_n(to, n, distinctTo);
      return distinct;
    }
    alignas(16) float keys[kRankSortUpTo];
    alignas(16) int32_t ranks[kRankSortUpTo];
    const uint32_t vectors = (n + 3) / 4;
    for (uint32_t i = 0; i < n; ++i) keys[i] = prims[in[i]].key(axis);
    for (uint32_t i = n; i < 4 * vectors; ++i) keys[i] = std::numeric_limits<float>::quiet_NaN();
    __m128i ordered[kRankSortUpTo / 4], counts[kRankSortUpTo / 4];
    alignas(16) int32_t ints[kRankSortUpTo];
    for (uint32_t v = 0; v < vectors; ++v) {
      ordered[v] = orderKeys(_mm_load_ps(keys + 4 * v));
      _mm_store_si128(reinterpret_cast<__m128i*>(ints) + v, ordered[v]);
      counts[v] = _mm_setzero_si128();
    }
    // The padding's keys are the largest, so no key counts them as below it.
    for (uint32_t j = 0; j < n; ++j) {
      const __m128i kj = _mm_set1_epi32(ints[j]);
      for (uint32_t v = 0; v < vectors; ++v) counts[v] = _mm_sub_epi32(counts[v], _mm_cmpgt_epi32(ordered[v], kj));
    }
    for (uint32_t v = 0; v < vectors; ++v) _mm_store_si128(reinterpret_cast<__m128i*>(ranks) + v, counts[v]);
    uint64_t seen = 0;
    for (uint32_t i = 0; i < n; ++i) seen |= uint64_t(1) << ranks[i];
    if (seen != (uint64_t(1) << n) - 1u) return sortByKey(in, to, n, axis);
    for (uint32_t i = 0; i < n; ++i) distinctTo[ranks[i]] = in[i];
    return true;
  };
  // Where a run's keys on an axis are distinct, its order on that axis is
  // the only sorted one, and so is every part of it in the same order: the
  // order is kept in sortedBy, split with the run, and the runs below take
  // their orders from it instead of sorting again. The final sort by the
  // best axis takes it too. Orders of runs with equivalent keys are made in
  // sortedHere, for the node at hand only.
  std::vector<uint32_t>* const sortedBy = out.sortedBy;
  for (int axis = 0; axis < 3; ++axis) {
    sortedBy[axis].resize(count);
    out.sortedHere[axis].resize(count);
  }
  constexpr int kLaneVectors = Prim::kLaneVectors;
  out.lanes.resize(size_t(kLaneVectors + 1) * count);
  __m128* const primLanes = &out.lanes.data()->v;
  __m128* const leftAreas = primLanes + size_t(kLaneVectors) * count;
  out.rightPart.resize(count);
  out.onLeft.resize(count);
  bool distinctOn[3] = {false, false, false};
  const uint32_t* orderOn[3];
  while (!pending.empty()) {
    const Run r = pending.back();
    pending.pop_back();
    const uint32_t node = uint32_t(out.nodes.size());
    out.nodes.emplace_back();
    if (r.parent != INVALID) out.nodes[r.parent].link = node;
    const uint32_t m = r.count;
    uint32_t* const first = order.data() + r.offset;
    // Axis 0 sorts the run's order, each further axis the order of the one
    // before it.
    const uint32_t* in = first;
    for (int axis = 0; axis < 3; ++axis) {
      uint32_t* const known = sortedBy[axis].data() + r.offset;
      if (r.sorted & (1u << axis)) {
        distinctOn[axis] = true;
        orderOn[axis] = known;
      } else {
        uint32_t* const here = out.sortedHere[axis].data();
        distinctOn[axis] = sortRun(in, known, here, m, axis);
        orderOn[axis] = distinctOn[axis] ? known : here;
      }
      in = orderOn[axis];
    }
    // Left to right: the boxes of the first i + 1 primitives of each order.
    LaneBox left;
    for (uint32_t i = 0; i < m; ++i) {
      __m128* const l = primLanes + size_t(kLaneVectors) * i;
      Prim::lanes(prims[orderOn[0][i]], prims[orderOn[1][i]], prims[orderOn[2][i]], l);
      left.expand(l, Prim::high(l));
      leftAreas[i] = left.area();
    }
    BVHTreeNode& nd = out.nodes[node];
    alignas(16) float lo[3][4], hi[3][4];
    for (int c = 0; c < 3; ++c) {
      _mm_store_ps(lo[c], left.lo[c]);
      _mm_store_ps(hi[c], left.hi[c]);
    }
    nd.box = AABB(Vector3f(lo[0][0], lo[1][0], lo[2][0]), Vector3f(hi[0][0], hi[1][0], hi[2][0]));
    const float nodeArea = _mm_cvtss_f32(leftAreas[m - 1]);
    // Right to left, each lane keeps its cheapest boundary: the first, from
    // i = m - 1 down, of strictly smaller cost than all before it.
    const __m128 reciprocal = _mm_set1_ps(1.0f / nodeArea);
    __m128 laneCost = _mm_set1_ps(float(m));
    __m128i laneIndex = _mm_set1_epi32(-1);
    // i and m - i in every lane, counted as ints (m < 2^31) and converted
    // as float(i) and float(m - i) are.
    __m128i index = _mm_set1_epi32(int32_t(m - 1)), rest = _mm_set1_epi32(1);
    const __m128i one = _mm_set1_epi32(1);
    LaneBox right;
    for (uint32_t i = m - 1; m > 1 && i >= 1; --i) {
      const __m128* const l = primLanes + size_t(kLaneVectors) * i;
      right.expand(l, Prim::high(l));
      const __m128 weighted = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(index), leftAreas[i - 1]),
                                         _mm_mul_ps(_mm_cvtepi32_ps(rest), right.area()));
      const __m128 cost = _mm_add_ps(_mm_set1_ps(2.0f), _mm_mul_ps(reciprocal, weighted));
      const __m128 cheaper = _mm_cmpgt_ps(laneCost, cost);
      laneCost = _mm_or_ps(_mm_and_ps(cheaper, cost), _mm_andnot_ps(cheaper, laneCost));
      const __m128i take = _mm_castps_si128(cheaper);
      laneIndex = _mm_or_si128(_mm_and_si128(take, index), _mm_andnot_si128(take, laneIndex));
      index = _mm_sub_epi32(index, one);
      rest = _mm_add_epi32(rest, one);
    }
    // The axes in order, each taken when strictly cheaper than the ones
    // before: the same winner as one scan over axis 0, 1, 2 in turn.
    alignas(16) float costs[4];
    alignas(16) int32_t indices[4];
    _mm_store_ps(costs, laneCost);
    _mm_store_si128(reinterpret_cast<__m128i*>(indices), laneIndex);
    float bestCost = float(m);
    int64_t bestIndex = -1;
    int bestAxis = -1;
    for (int axis = 0; axis < 3; ++axis)
      if (indices[axis] >= 0 && bestCost > costs[axis]) {
        bestCost = costs[axis];
        bestIndex = indices[axis];
        bestAxis = axis;
      }
    if (bestIndex == -1) {
      nd.header = 2u * m + 1u;
      nd.link = offset + r.offset;
      uint32_t* const leaf = primIndices + nd.link;
      for (uint32_t i = 0; i < m; ++i) leaf[i] = prims[orderOn[2][i]].prim;
      continue;
    }
    // With distinct keys the sort by the best axis has only one result,
    // which is already known; otherwise axis 2's order is sorted again.
    const uint32_t* best = sortedBy[bestAxis].data() + r.offset;
    if (!distinctOn[bestAxis]) {
      sortByKey(orderOn[2], first, m, bestAxis);
      best = first;
    }
    const uint32_t L = uint32_t(bestIndex);
    nd.header = 0;
    // The kept orders split into the children's parts, each in order.
    uint8_t* const onLeft = out.onLeft.data();
    for (uint32_t i = 0; i < m; ++i) onLeft[best[i]] = i < L;
    // The children's first sort reads their parts of the best order, unless
    // axis 0's order is kept.
    if (!distinctOn[0] && best != first) std::copy_n(best, m, first);
    uint32_t sorted = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (!distinctOn[axis]) continue;
      sorted |= 1u << axis;
      uint32_t* const known = sortedBy[axis].data() + r.offset;
      uint32_t* const rightPart = out.rightPart.data();
      uint32_t leftCount = 0, rightCount = 0;
      for (uint32_t i = 0; i < m; ++i) {
        const uint32_t e = known[i];
        const uint32_t isLeft = onLeft[e];
        known[leftCount] = e;
        rightPart[rightCount] = e;
        leftCount += isLeft;
        rightCount += 1u - isLeft;
      }
      std::copy_n(rightPart, rightCount, known + leftCount);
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

// FlatBins on SSE vectors, for points: lanes 0-2 of lo[k] and hi[k] are the
// bounds of bin k, expanded as FlatBins expands them.
struct LaneBins {
  uint32_t counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  __m128 lo[8], hi[8];
  LaneBins() {
    for (int k = 0; k < 8; ++k)
      lo[k] = _mm_set1_ps(std::numeric_limits<float>::infinity()), hi[k] = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  }
  void add(int k, __m128 p) {
    counts[k]++;
    lo[k] = _mm_min_ps(p, lo[k]);
    hi[k] = _mm_max_ps(p, hi[k]);
  }
  // Expanded by the points of `later`, which came after this one's.
  void append(const LaneBins& later) {
    for (int k = 0; k < 8; ++k) {
      counts[k] += later.counts[k];
      lo[k] = _mm_min_ps(later.lo[k], lo[k]);
      hi[k] = _mm_max_ps(later.hi[k], hi[k]);
    }
  }
  Bins bins() const {
    Bins b;
    for (int k = 0; k < 8; ++k) {
      b.counts[k] = counts[k];
      if (!counts[k]) continue;
      alignas(16) float l[4], h[4];
      _mm_store_ps(l, lo[k]);
      _mm_store_ps(h, hi[k]);
      b.bounds[k] = AABB(Vector3f(l[0], l[1], l[2]), Vector3f(h[0], h[1], h[2]));
    }
    return b;
  }
};

// binOf without branches: max(value, 0) is 0 for NaN, and truncating
// min(value, 7) gives the bin below 8 and 7 from 7 on.
inline int binOfPoint(float value) {
  const __m128 v = _mm_max_ss(_mm_set_ss(value), _mm_setzero_ps());
  return _mm_cvttss_si32(_mm_min_ss(v, _mm_set_ss(7.0f)));
}

Bins binPoints(const PrimitiveAccess& acc, const uint32_t* in, uint8_t* bin, uint32_t first, uint32_t last, int axis,
               float lo, float scale) {
  const float* const positions = acc.V.data();
  const size_t stride = size_t(acc.V.rows());
  const size_t columns = size_t(acc.V.cols());
  // A point's coordinates in lanes 0-2, read as four floats unless that
  // would read past the matrix.
  const auto load = [&](uint32_t prim) {
    const float* const p = positions + stride * prim;
    if (stride > 3 || prim + 1 < columns) return _mm_loadu_ps(p);
    return _mm_setr_ps(p[0], p[1], p[2], 0.0f);
  };
  // Two halves side by side, so that points in the same bin one after
  // another do not wait on each other's bounds; the second half's bounds
  // then expand the first's, which gives the bounds of the whole in order:
  // the leftmost extreme of a sequence does not depend on how it is split.
  const uint32_t mid = first + (last - first + 1) / 2;
  LaneBins a, b;
  const auto add = [&](LaneBins& bins, uint32_t i) {
    const uint32_t prim = in[i];
    const int k = binOfPoint((positions[stride * prim + size_t(axis)] - lo) * scale);
    bin[i] = uint8_t(k);
    bins.add(k, load(prim));
  };
  for (uint32_t i = first, j = mid; j < last; ++i, ++j) {
    add(a, i);
    add(b, j);
  }
  if ((last - first) % 2 == 1) add(a, mid - 1);
  a.append(b);
  return a.bins();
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
    // minimum and maximum, so the totals do not depend on the grouping. Most
    // runs are a single chunk, binned and partitioned here without a loop
    // of tasks or arrays on the heap.
    const uint32_t chunks = (m + bvh_build::kChunk - 1) / bvh_build::kChunk;
    Bins singleChunk;
    std::vector<Bins> severalChunks(chunks > 1 ? chunks : 0);
    Bins* const chunkBins = chunks > 1 ? severalChunks.data() : &singleChunk;
    uint8_t* const bin = shared.bins + offset;
    const uint32_t* const in = run;
    const auto binChunk = [&](uint32_t c) {
      const uint32_t first = c * bvh_build::kChunk, last = std::min(m, first + bvh_build::kChunk);
      chunkBins[c] = acc.triangles ? bvh_build::binTriangles(acc, in, bin, first, last, axis, lo, scale)
                                   : bvh_build::binPoints(acc, in, bin, first, last, axis, lo, scale);
    };
    if (chunks == 1) binChunk(0);
    else
      tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
        for (uint32_t c = r.begin(); c != r.end(); ++c) binChunk(c);
      });
    Bins bins;
    for (uint32_t c = 0; c < chunks; ++c)
      for (int i = 0; i < 8; ++i) {
        const Bins& b = chunkBins[c];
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
    uint32_t singleStarts[2];
    std::vector<uint32_t> severalStarts(chunks > 1 ? 2 * chunks : 0);
    uint32_t* const leftStart = chunks > 1 ? severalStarts.data() : singleStarts;
    uint32_t* const rightStart = leftStart + chunks;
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
    const auto partitionChunk = [&](uint32_t c) {
      uint32_t l = leftStart[c], rr = rightStart[c];
      for (uint32_t i = c * bvh_build::kChunk, e = std::min(m, i + bvh_build::kChunk); i < e; ++i) {
        const uint32_t prim = in[i];
        if (bin[i] <= best) out[l++] = prim;
        else out[rr++] = prim;
      }
    };
    if (chunks == 1) partitionChunk(0);
    else
      tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
        for (uint32_t c = r.begin(); c != r.end(); ++c) partitionChunk(c);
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
  const bvh_build::HugeArray<uint32_t> otherBuffer(n);
  const bvh_build::HugeArray<uint8_t> bins(n);
  Shared shared{bvh_build::accessOf(bvh), indices, bins.data, {}};
  BVHBuildTask root{shared, 0, 0, n, indices, otherBuffer.data, bvh.nodes_[0].box};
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
  tbb::parallel_invoke(
      [&] {
        tsn::reserveWithHugePages(nodes, total);
        nodes.resize(total);
      },
      [&] { tbb::parallel_sort(sorted.begin(), sorted.end()); });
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
