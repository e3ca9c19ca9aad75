#include "remesher/Bvh.h"

#include "remesher/BvhBuild.h"
#include "remesher/BvhNodeStack.h"
#include "remesher/KNearestHeap.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <stdexcept>

namespace instantMeshes {
namespace {

// AABB::squaredDistanceTo without branches, to the same bit: per axis the gap
// is min - p when that is positive, else p - max when that is positive, else
// 0 (a NaN difference counts as not positive), and the squared gaps are added
// x, y, z in that order. `p` holds the point in lanes 0-2.
inline float boxDistance(const AABB& box, __m128 p) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 below = _mm_sub_ps(_mm_setr_ps(box.min.x(), box.min.y(), box.min.z(), 0.0f), p);
  const __m128 above = _mm_sub_ps(p, _mm_setr_ps(box.max.x(), box.max.y(), box.max.z(), 0.0f));
  // _mm_max_ps(a, 0) is a > 0 ? a : 0, NaN included.
  const __m128 aboveGap = _mm_max_ps(above, zero);
  const __m128 useBelow = _mm_cmpgt_ps(below, zero);
  const __m128 gap = _mm_or_ps(_mm_and_ps(useBelow, below), _mm_andnot_ps(useBelow, aboveGap));
  const __m128 sq = _mm_mul_ps(gap, gap);
  const float x = _mm_cvtss_f32(sq);
  const float y = _mm_cvtss_f32(_mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
  const float z = _mm_cvtss_f32(_mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 2, 2, 2)));
  return (x + y) + z;
}

inline __m128 lanesOf(const Vector3f& p) { return _mm_setr_ps(p.x(), p.y(), p.z(), 0.0f); }

// The squared distances of a point to four boxes held in lanes (per axis the
// minima in lo, the maxima in hi). For a point with finite coordinates each
// lane is the bit that boxDistance gives for its box: the lanes hold boxes
// made by expanding (no NaN; min <= max, or empty), so at most one of the
// gaps below and above is positive, and the gap is the largest of the two and
// 0. A point with an infinite or NaN coordinate is at no finite distance
// from any primitive, so such a walk accepts nothing, whichever way it goes.
inline __m128 laneDistances(const float (&lo)[3][4], const float (&hi)[3][4], __m128 px, __m128 py, __m128 pz) {
  const __m128 zero = _mm_setzero_ps();
  const auto gap = [zero](const float* l, const float* h, __m128 q) {
    const __m128 below = _mm_sub_ps(_mm_load_ps(l), q);
    const __m128 above = _mm_sub_ps(q, _mm_load_ps(h));
    return _mm_max_ps(_mm_max_ps(above, below), zero);
  };
  const __m128 gx = gap(lo[0], hi[0], px), gy = gap(lo[1], hi[1], py), gz = gap(lo[2], hi[2], pz);
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)), _mm_mul_ps(gz, gz));
}

// One lane of laneDistances, to the same bit: the point in lanes 0-2 of `p`.
inline float laneDistance(const float (&lo)[3][4], const float (&hi)[3][4], uint32_t lane, __m128 p) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 below = _mm_sub_ps(_mm_setr_ps(lo[0][lane], lo[1][lane], lo[2][lane], 0.0f), p);
  const __m128 above = _mm_sub_ps(p, _mm_setr_ps(hi[0][lane], hi[1][lane], hi[2][lane], 0.0f));
  const __m128 gap = _mm_max_ps(_mm_max_ps(above, below), zero);
  const __m128 sq = _mm_mul_ps(gap, gap);
  const float x = _mm_cvtss_f32(sq);
  const float y = _mm_cvtss_f32(_mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
  const float z = _mm_cvtss_f32(_mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 2, 2, 2)));
  return (x + y) + z;
}

// Nodes of the subtree of `root` in depth-first order (parents first).
// A block's two children in walk order. Lanes 0-3 of the block hold the
// disk boxes of its two children, then the bounds of their points; the second
// child is near unless the first child's disk box is strictly nearer. One of
// the children is usually next, so their data (an inner child's block, a leaf
// child's points, found from `base` and `stride` by the header's leaf bit) is
// fetched while the distances are computed.
struct OrderedChildren {
  uint32_t nearChild, nearHeader, farChild, farHeader;
  float farDisk;    // the far child's disk box
  float nearPoints; // the bounds of the near child's points
  float farPoints;  // the bounds of the far child's points
};

template <class Block>
[[gnu::always_inline]] inline OrderedChildren orderChildren(const Block& b, const char* const (&base)[2],
                                                            const size_t (&stride)[2], __m128 px, __m128 py,
                                                            __m128 pz) {
  const uint32_t leaf0 = b.header[0] & 1u, leaf1 = b.header[1] & 1u;
  const char* const next0 = base[leaf0] + stride[leaf0] * b.child[0];
  const char* const next1 = base[leaf1] + stride[leaf1] * b.child[1];
  __builtin_prefetch(next0);
  __builtin_prefetch(next0 + 64);
  __builtin_prefetch(next1);
  __builtin_prefetch(next1 + 64);
  const __m128 d = laneDistances(b.lo, b.hi, px, py, pz);
  const __m128 firstNear = _mm_cmplt_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 3, 1, 1)));
  const __m128 keep = _mm_shuffle_ps(firstNear, firstNear, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 swapped = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1));
  const __m128 ordered = _mm_or_ps(_mm_and_ps(keep, d), _mm_andnot_ps(keep, swapped));
  const uint32_t nearSlot = (_mm_movemask_ps(keep) & 1) ? 0u : 1u, farSlot = nearSlot ^ 1u;
  return {b.child[nearSlot],
          b.header[nearSlot],
          b.child[farSlot],
          b.header[farSlot],
          _mm_cvtss_f32(_mm_shuffle_ps(ordered, ordered, _MM_SHUFFLE(1, 1, 1, 1))),
          _mm_cvtss_f32(_mm_shuffle_ps(ordered, ordered, _MM_SHUFFLE(2, 2, 2, 2))),
          _mm_cvtss_f32(_mm_shuffle_ps(ordered, ordered, _MM_SHUFFLE(3, 3, 3, 3)))};
}

std::vector<uint32_t> subtreePreorder(const std::vector<BVHTreeNode>& nodes, uint32_t root) {
  std::vector<uint32_t> order;
  if (root >= nodes.size()) return order;
  NodeStack stack;
  stack.push(root);
  while (!stack.empty()) {
    const uint32_t i = stack.pop();
    order.push_back(i);
    if (!nodes[i].isLeaf()) {
      stack.push(nodes[i].link);
      stack.push(i + 1);
    }
  }
  return order;
}

} // namespace

BVH::BVH(const MatrixXu* F, const MatrixXf* V, const MatrixXf* N, const AABB& box)
    : faceMatrix_(F), positionMatrix_(V), normalMatrix_(N) {
  size_t n = 0;
  if (F->size() > 0) n = size_t(F->cols());
  else if (V->size() > 0) n = size_t(V->cols());
  if (n == 0) return;
  if (n > 0x7FFFFFFFu) throw std::length_error("BVH: too many primitives");
  // The root holds the box until the build replaces the nodes.
  nodes_.assign(1, BVHTreeNode{0, 0, box});
  primIndices_.resize(n);
}

Vector3f BVH::primitivePosition(uint32_t prim) const {
  const MatrixXf& V = *positionMatrix_;
  if (!isTriangleMode()) return V.col(prim);
  const MatrixXu& F = *faceMatrix_;
  return ((Vector3f::Zero() + V.col(F(0, prim))) + V.col(F(1, prim)) + V.col(F(2, prim))) * 0.33333334f;
}

void BVH::build(const ProgressCallback& progress) {
  if ((faceMatrix_->cols() == 0 && positionMatrix_->cols() == 0) || primIndices_.empty()) return;
  progress_ = progress;
  BVHBuildTask::buildTree(*this);

  blocks_.clear();
  rayBlocks_.clear();
  blockWalk_ = false;
  leafPoints_.clear();
  leafPosition_.clear();
  if (isTriangleMode()) {
    makeRayBlocks();
    progress_ = nullptr;
    return;
  }
  copyLeafPoints();
  leafPosition_.resize(primIndices_.size());
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, uint32_t(primIndices_.size()), 1u << 14),
                    [&](const tbb::blocked_range<uint32_t>& r) {
                      for (uint32_t j = r.begin(); j != r.end(); ++j) leafPosition_[primIndices_[j]] = j;
                    });
  // Until the refit the disk boxes are those of the points.
  makePointBlocks();
  // Disk radius: 3 x the mean distance to the nearest other point, summed in
  // double by a reduction whose split and join order is fixed.
  const uint32_t points = uint32_t(positionMatrix_->cols());
  const std::vector<float> nearest = nearestOtherDistances();
  const double sum = tbb::parallel_deterministic_reduce(
      tbb::blocked_range<uint32_t>(0u, points, 1024u), 0.0,
      [&](const tbb::blocked_range<uint32_t>& r, double acc) {
        for (uint32_t i = r.begin(); i != r.end(); ++i)
          if (nearest[i] >= 0.0f) acc += nearest[i];
        return acc;
      },
      [](double a, double b) { return a + b; }, tbb::simple_partitioner());
  diskRadius = float(sum / double(points)) * 3.0f;
  refitBoundingBoxes(0, true);
  progress_ = nullptr;
}

std::pair<float, uint32_t> BVH::statistics(uint32_t node) const {
  const std::vector<uint32_t> order = subtreePreorder(nodes_, node);
  if (order.empty()) return {0.0f, 0u};
  std::vector<std::pair<float, uint32_t>> result(nodes_.size());
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const BVHTreeNode& nd = nodes_[*it];
    if (nd.isLeaf()) {
      result[*it] = {float(nd.primCount()), 1u};
      continue;
    }
    const auto& a = result[*it + 1];
    const auto& b = result[nd.link];
    const float cost = 2.0f + (nodes_[*it + 1].box.surfaceArea() * a.first +
                               nodes_[nd.link].box.surfaceArea() * b.first) / nd.box.surfaceArea();
    result[*it] = {cost, a.second + b.second + 1};
  }
  return result[node];
}

// visit(prim, d, point) for each primitive of the leaf: `prim` points at its
// entry in primIndices_ (read by a visitor only for a candidate it keeps), d
// is the squared distance, and `point` its position and normal in the
// leaf-order copy, when there is one.
template <typename Visit>
void BVH::visitLeaf(uint32_t first, uint32_t count, const Vector3f& p, Visit& visit) const {
  if (!leafPoints_.empty()) {
    // The leaf's points lie side by side in leafPoints_.
    const float* q = leafPoints_.data() + 6 * size_t(first);
    for (uint32_t j = 0; j < count; ++j, q += 6)
      visit(&primIndices_[first + j], (Vector3f(q[0], q[1], q[2]) - p).squaredNorm(), q);
    return;
  }
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t* prim = &primIndices_[first + j];
    visit(prim, (primitivePosition(*prim) - p).squaredNorm(), nullptr);
  }
}

template <typename Visit>
void BVH::walkNearestFirst(const Vector3f& p, float& R, Visit&& visit) const {
  if (nodes_.empty()) return;
  if (blockWalk_) walkBlocksNearestFirst(p, R, visit);
  else walkNodesNearestFirst(p, R, visit);
}

// Nearest child first: of the children's disk boxes the farther one waits on
// the stack when R exceeds its distance; of two at the same distance the
// second child goes first. A node whose points' bounds lie beyond R is left
// out, when met or when taken from the stack: R only shrinks, so it would
// offer nothing. The walk offers the same points in the same order as one
// that read every node's disk box.
template <typename Visit>
void BVH::walkBlocksNearestFirst(const Vector3f& p, float& R, Visit& visit) const {
  if (boxDistance(rootPointBox_, lanesOf(p)) > R) return;
  if (nodes_[0].isLeaf()) {
    visitLeaf(nodes_[0].link, nodes_[0].primCount(), p, visit);
    return;
  }
  walkBlocksFrom(0, p, R, visit);
}

template <typename Visit>
void BVH::walkBlocksFrom(uint32_t block, const Vector3f& p, float& R, Visit& visit) const {
  struct Pending {
    float distance; // to the bounds of the node's points
    uint32_t child;
    uint32_t header;
  };
  BasicNodeStack<Pending> stack;
  const __m128 px = _mm_set1_ps(p.x()), py = _mm_set1_ps(p.y()), pz = _mm_set1_ps(p.z());
  const PointBlock* const blocks = blocks_.data();
  // Where a child's data starts, by its header's leaf bit: an inner child's
  // block, or a leaf child's points (without a leaf-order copy the blocks'
  // start, harmlessly).
  const char* const base[2] = {
      reinterpret_cast<const char*>(blocks),
      leafPoints_.empty() ? reinterpret_cast<const char*>(blocks) : reinterpret_cast<const char*>(leafPoints_.data())};
  const size_t stride[2] = {sizeof(PointBlock), leafPoints_.empty() ? 0 : 6 * sizeof(float)};
  for (;;) {
    const OrderedChildren o = orderChildren(blocks[block], base, stride, px, py, pz);
    const uint32_t nearChild = o.nearChild, nearHeader = o.nearHeader, farChild = o.farChild, farHeader = o.farHeader;
    const float farDisk = o.farDisk, nearPoints = o.nearPoints, farPoints = o.farPoints;
    if (!(nearPoints > R)) {
      if (!(nearHeader & 1u)) {
        // Both tests are taken without a branch between them: the far child's
        // outcome is data-dependent and badly predicted.
        stack.pushIf((R > farDisk) & !(farPoints > R), {farPoints, farChild, farHeader});
        block = nearChild;
        continue;
      }
      visitLeaf(nearChild, nearHeader >> 1, p, visit);
    }
    // The far child would be taken from the stack next: it goes now, tested
    // against the R the near leaf left.
    if ((R > farDisk) & !(farPoints > R)) {
      if (!(farHeader & 1u)) {
        block = farChild;
        continue;
      }
      visitLeaf(farChild, farHeader >> 1, p, visit);
    }
    for (;;) {
      if (stack.empty()) return;
      const Pending next = stack.pop();
      if (next.distance > R) continue;
      if (!(next.header & 1u)) {
        block = next.child;
        break;
      }
      visitLeaf(next.child, next.header >> 1, p, visit);
    }
  }
}

// The same walk over the nodes themselves (triangle mode, or before a
// point-mode build), pruning by the node boxes.
template <typename Visit>
void BVH::walkNodesNearestFirst(const Vector3f& p, float& R, Visit& visit) const {
  const __m128 pl = lanesOf(p);
  NodeStack stack;
  uint32_t idx = 0;
  for (;;) {
    const BVHTreeNode& nd = nodes_[idx];
    if (boxDistance(nd.box, pl) > R) {
      if (stack.empty()) return;
      idx = stack.pop();
      continue;
    }
    if (!nd.isLeaf()) {
      const float d1 = boxDistance(nodes_[idx + 1].box, pl);
      const float d2 = boxDistance(nodes_[nd.link].box, pl);
      if (d2 > d1) {
        if (R > d2) stack.push(nd.link);
        idx = idx + 1;
      } else {
        if (R > d1) stack.push(idx + 1);
        idx = nd.link;
      }
      continue;
    }
    visitLeaf(nd.link, nd.primCount(), p, visit);
    if (stack.empty()) return;
    idx = stack.pop();
  }
}

std::vector<float> BVH::nearestOtherDistances() const {
  const uint32_t points = uint32_t(positionMatrix_->cols());
  std::vector<float> nearest(points, -1.0f);
  // The points are taken in groups, each the points of a subtree: those of
  // a group are compared with each other, which gives a first radius, and
  // then each point is searched from the group upwards: of every ancestor
  // only the child off the path is searched, when the bounds of its points
  // come within the radius. The nearest distance does not depend on the
  // order the points are met in. (Within a group the squared distances are
  // added (x + y) + z, where a leaf visit adds x + (y + z) as Eigen does, so
  // a distance can be a unit in the last place from findNearest's; the
  // radius is a mean scale, and its bits are kept.) Parents are kept as
  // block * 2 + slot.
  const uint32_t blockCount = uint32_t(blocks_.size());
  std::vector<uint32_t> blockParent(blockCount, INVALID);
  for (uint32_t b = 0; b < blockCount; ++b)
    for (uint32_t slot = 0; slot < 2; ++slot)
      if (!(blocks_[b].header[slot] & 1u)) blockParent[blocks_[b].child[slot]] = 2 * b + slot;
  // Each inner node's cell: a box that every point outside the node's
  // subtree lies outside of, or on its boundary. The root's is all of space;
  // a child's is its parent's, cut on one axis where the bounds of the two
  // children's points do not overlap (the builds split that way) at the
  // other child's near side. Where no axis separates them (non-finite
  // coordinates) the cell is empty, which never ends a search early. Once a
  // point's nearest distance is no larger than its distance to the outside
  // of an ancestor's cell, the ancestors above offer nothing nearer.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> cells(6 * blocks_.size());
  for (uint32_t b = 0; b < blocks_.size(); ++b) {
    float* cell = cells.data() + 6 * size_t(b);
    const uint32_t up = blockParent[b];
    if (up == INVALID) {
      std::fill_n(cell, 3, -kInf);
      std::fill_n(cell + 3, 3, kInf);
      continue;
    }
    std::copy_n(cells.data() + 6 * size_t(up >> 1), 6, cell);
    const PointBlock& parent = blocks_[up >> 1];
    const uint32_t mine = (up & 1u) + 2, other = 3 - (up & 1u);
    bool cut = false;
    for (int axis = 0; axis < 3 && !cut; ++axis) {
      if (parent.hi[axis][mine] <= parent.lo[axis][other]) {
        cell[3 + axis] = std::min(cell[3 + axis], parent.lo[axis][other]);
        cut = true;
      } else if (parent.hi[axis][other] <= parent.lo[axis][mine]) {
        cell[axis] = std::max(cell[axis], parent.hi[axis][other]);
        cut = true;
      }
    }
    if (!cut) {
      std::fill_n(cell, 3, kInf);
      std::fill_n(cell + 3, 3, -kInf);
    }
  }
  // The squared distance of p, inside the cell, to its outside (0 for an
  // empty cell or a non-finite p): no larger than the squared distance, as
  // computed, to any point outside.
  const auto outsideDistance = [&cells](uint32_t block, const Vector3f& p) {
    const float* cell = cells.data() + 6 * size_t(block);
    float gap = kInf;
    for (int axis = 0; axis < 3; ++axis) gap = std::min(gap, std::min(p[axis] - cell[axis], cell[3 + axis] - p[axis]));
    return gap > 0.0f ? gap * gap : 0.0f;
  };
  // The groups: the subtrees of at most kGroup points whose parents hold
  // more, and the leaves of any size under those; the whole tree when it
  // holds no more. A subtree's points lie side by side in primIndices_.
  // Comparing the few points of a group costs less than climbing the
  // levels inside it one by one.
  constexpr uint32_t kGroup = 64;
  struct Group {
    uint32_t first, count; // positions in primIndices_
    uint32_t block;        // the group's block; INVALID for a leaf
    uint32_t up;           // its parent as block * 2 + slot; INVALID for the root
  };
  std::vector<Group> groups;
  if (blockCount == 0) {
    groups.push_back({nodes_[0].link, nodes_[0].primCount(), INVALID, INVALID});
  } else {
    // Blocks are in node order, children after their parents.
    std::vector<uint32_t> subtreeCount(blockCount), subtreeFirst(blockCount);
    for (uint32_t b = blockCount; b-- > 0;) {
      const PointBlock& block = blocks_[b];
      uint32_t count = 0;
      for (uint32_t slot = 0; slot < 2; ++slot)
        count += block.header[slot] & 1u ? block.header[slot] >> 1 : subtreeCount[block.child[slot]];
      subtreeCount[b] = count;
      subtreeFirst[b] = block.header[0] & 1u ? block.child[0] : subtreeFirst[block.child[0]];
    }
    if (subtreeCount[0] <= kGroup) groups.push_back({subtreeFirst[0], subtreeCount[0], 0u, INVALID});
    else
      for (uint32_t b = 0; b < blockCount; ++b) {
        if (subtreeCount[b] <= kGroup) continue;
        for (uint32_t slot = 0; slot < 2; ++slot) {
          const uint32_t child = blocks_[b].child[slot], header = blocks_[b].header[slot];
          if (header & 1u) groups.push_back({child, header >> 1, INVALID, 2 * b + slot});
          else if (subtreeCount[child] <= kGroup)
            groups.push_back({subtreeFirst[child], subtreeCount[child], child, 2 * b + slot});
        }
      }
  }
  // The leaf-order copy, when there is one, is read in order.
  const auto pointAt = [this](uint32_t j) {
    return leafPoints_.empty() ? Vector3f(positionMatrix_->col(primIndices_[j]))
                               : Vector3f(leafPoints_[6 * size_t(j)], leafPoints_[6 * size_t(j) + 1],
                                          leafPoints_[6 * size_t(j) + 2]);
  };
  // Flattened, so that the searches and their leaf visits run inline.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, groups.size(), 32), [&](const tbb::blocked_range<size_t>& r)
                                                                          __attribute__((flatten)) {
    // A group of up to kGroup points by axes, four points to a step, padded
    // with NaN, which is at no distance that counts.
    alignas(16) float axes[3][kGroup];
    for (size_t g = r.begin(); g != r.end(); ++g) {
      const Group group = groups[g];
      const bool small = group.count <= kGroup;
      if (small) {
        for (int a = 0; a < 3; ++a) std::fill_n(axes[a], kGroup, std::numeric_limits<float>::quiet_NaN());
        for (uint32_t k = 0; k < group.count; ++k) {
          const Vector3f q = pointAt(group.first + k);
          for (int a = 0; a < 3; ++a) axes[a][k] = q[a];
        }
      }
      for (uint32_t j = group.first; j != group.first + group.count; ++j) {
        const Vector3f p = pointAt(j);
        const __m128 pl = lanesOf(p);
        float R = std::numeric_limits<float>::infinity();
        // Without a branch: whether a point is nearer is as good as random.
        auto closer = [&R](const uint32_t*, float d, const float*) { R = ((d < R) & (d != 0.0f)) ? d : R; };
        // The group's points, four at a time (the squares of the
        // differences added (x + y) + z); the smallest does not depend on
        // the order the points are met in.
        if (small) {
          const __m128 px = _mm_set1_ps(p.x()), py = _mm_set1_ps(p.y()), pz = _mm_set1_ps(p.z());
          const __m128 zero = _mm_setzero_ps();
          __m128 best = _mm_set1_ps(std::numeric_limits<float>::infinity());
          for (uint32_t k = 0; k < group.count; k += 4) {
            const __m128 dx = _mm_sub_ps(_mm_load_ps(axes[0] + k), px);
            const __m128 dy = _mm_sub_ps(_mm_load_ps(axes[1] + k), py);
            const __m128 dz = _mm_sub_ps(_mm_load_ps(axes[2] + k), pz);
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 take = _mm_and_ps(_mm_cmplt_ps(d, best), _mm_cmpneq_ps(d, zero));
            best = _mm_or_ps(_mm_and_ps(take, d), _mm_andnot_ps(take, best));
          }
          alignas(16) float lanes[4];
          _mm_store_ps(lanes, best);
          R = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
        } else {
          for (uint32_t k = group.first; k != group.first + group.count; ++k)
            closer(nullptr, (pointAt(k) - p).squaredNorm(), nullptr);
        }
        uint32_t up = group.up;
        if (group.block != INVALID && !(outsideDistance(group.block, p) < R)) up = INVALID;
        for (; up != INVALID; up = blockParent[up >> 1]) {
          const PointBlock& b = blocks_[up >> 1];
          const uint32_t other = 1u - (up & 1u);
          if (!(laneDistance(b.lo, b.hi, other + 2, pl) > R)) {
            if (b.header[other] & 1u) visitLeaf(b.child[other], b.header[other] >> 1, p, closer);
            else walkBlocksFrom(b.child[other], p, R, closer);
          }
          if (!(outsideDistance(up >> 1, p) < R)) break;
        }
        if (R < std::numeric_limits<float>::infinity()) nearest[primIndices_[j]] = std::sqrt(R);
      }
    }
  });
  return nearest;
}

void BVH::findNearestWithRadius(const Vector3f& p, float radius, std::vector<uint32_t>& result,
                                bool includeSelf) const {
  result.clear();
  if (nodes_.empty()) return;
  const float R = radius * radius;
  const auto take = [&](uint32_t first, uint32_t count) {
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t prim = primIndices_[first + j];
      const float d = (primitivePosition(prim) - p).squaredNorm();
      if (d < R && (includeSelf || d != 0.0f)) result.push_back(prim);
    }
  };
  if (!blockWalk_) {
    NodeStack stack;
    uint32_t idx = 0;
    for (;;) {
      const BVHTreeNode& nd = nodes_[idx];
      if (nd.box.squaredDistanceTo(p) > R) {
        if (stack.empty()) return;
        idx = stack.pop();
        continue;
      }
      if (!nd.isLeaf()) {
        stack.push(nd.link);
        idx = idx + 1;
        continue;
      }
      take(nd.link, nd.primCount());
      if (stack.empty()) return;
      idx = stack.pop();
    }
  }
  // First child first, pruned by the bounds of the nodes' points (R is fixed
  // here, so a node can be left out as soon as it is met).
  if (rootPointBox_.squaredDistanceTo(p) > R) return;
  if (nodes_[0].isLeaf()) {
    take(nodes_[0].link, nodes_[0].primCount());
    return;
  }
  BasicNodeStack<std::pair<uint32_t, uint32_t>> stack; // (child, header)
  const __m128 px = _mm_set1_ps(p.x()), py = _mm_set1_ps(p.y()), pz = _mm_set1_ps(p.z());
  uint32_t block = 0;
  for (;;) {
    const PointBlock& b = blocks_[block];
    alignas(16) float d[4];
    _mm_store_ps(d, laneDistances(b.lo, b.hi, px, py, pz));
    if (!(d[3] > R)) stack.push({b.child[1], b.header[1]});
    if (!(d[2] > R)) {
      if (!(b.header[0] & 1u)) {
        block = b.child[0];
        continue;
      }
      take(b.child[0], b.header[0] >> 1);
    }
    for (;;) {
      if (stack.empty()) return;
      const auto [child, header] = stack.pop();
      if (!(header & 1u)) {
        block = child;
        break;
      }
      take(child, header >> 1);
    }
  }
}

uint32_t BVH::findNearest(const Vector3f& p, float& radius, bool includeSelf) const {
  float R = radius * radius;
  uint32_t best = INVALID;
  walkNearestFirst(p, R, [&](const uint32_t* prim, float d, const float*) {
    if (d < R && (includeSelf || d != 0.0f)) {
      R = d;
      best = *prim;
    }
  });
  radius = std::sqrt(R);
  return best;
}

namespace {

// The point-cloud adjacency's usual neighbour count: its heap steps are
// compiled with the length known (constant index steps and loop bounds).
constexpr uint32_t kUsualK = 10;

// Up to this k the candidates are kept in an array on the call stack and
// copied to the result list at the end; above it they are kept in the list.
constexpr uint32_t kLocalK = 32;

// The k nearest candidates offered so far, in a buffer of k entries: the
// first k as they come, then a max-heap whose top sets the search radius.
struct KNearest {
  DistanceAndPrim* items;
  uint32_t k;
  float& R;
  uint32_t size = 0;
  bool heap = false;

  // A function object rather than a function pointer, so that the heap
  // steps inline the comparison.
  struct ByDistance {
    bool operator()(const DistanceAndPrim& a, const DistanceAndPrim& b) const { return a.first < b.first; }
  };
  // Called for most candidates of a walk: kept in the walk's loop.
  [[gnu::always_inline]] void offer(float d, uint32_t prim) {
    if (size < k) {
      std::construct_at(items + size++, d, prim);
      return;
    }
    if (!heap) {
      std::make_heap(items, items + k, ByDistance());
      heap = true;
    }
    if (k == kUsualK) pushPopMax(items, kUsualK, {d, prim});
    else pushPopMax(items, k, {d, prim});
    R = items[0].first;
  }
};

// Runs a nearest-first walk (`run` offers its candidates to a KNearest) and
// leaves the kept candidates in `result`: a small k keeps them on the call
// stack, a larger one in the result list, sized for no more than the
// hierarchy's primitives.
template <typename Run>
inline void withKNearest(std::vector<DistanceAndPrim>& result, uint32_t k, uint32_t primitives, float& R,
                         const Run& run) {
  if (k <= kLocalK) {
    // Uninitialised storage: the candidates are constructed as they come.
    alignas(DistanceAndPrim) unsigned char storage[kLocalK * sizeof(DistanceAndPrim)];
    DistanceAndPrim* const local = reinterpret_cast<DistanceAndPrim*>(storage);
    KNearest knn{local, k, R};
    run(knn);
    result.assign(local, local + knn.size);
  } else {
    result.resize(std::min(k, primitives));
    KNearest knn{result.data(), uint32_t(result.size()), R};
    run(knn);
    result.resize(knn.size);
  }
}

} // namespace

[[gnu::flatten]] void BVH::findKNearest(const Vector3f& p, uint32_t k, float& radius,
                       std::vector<std::pair<float, uint32_t>>& result, bool includeSelf) const {
  result.clear();
  if (k == 0 || nodes_.empty()) return;
  float R = radius * radius;
  const auto run = [&](KNearest& knn) {
    walkNearestFirst(p, R, [&](const uint32_t* prim, float d, const float*) {
      if ((d < R) & (includeSelf | (d != 0.0f))) knn.offer(d, *prim);
    });
  };
  withKNearest(result, k, primitiveCount(), R, run);
  radius = std::sqrt(R);
}

// Flattened: the walk, the leaf visits and the candidate test inline into one
// loop (the adjacency asks this query for every point).
[[gnu::flatten]] void BVH::findKNearest(const Vector3f& p, const Vector3f& n, uint32_t k, float& radius,
                       std::vector<std::pair<float, uint32_t>>& result, float angleDegrees,
                       bool includeSelf) const {
  result.clear();
  if (k == 0 || nodes_.empty()) return;
  const float cosThreshold = float(std::cos(double(angleDegrees) * M_PI / 180.0));
  const MatrixXf& N = *normalMatrix_;
  const bool triangles = isTriangleMode();
  float R = radius * radius;
  const auto run = [&](KNearest& knn) {
    walkNearestFirst(p, R, [&](const uint32_t* primRef, float d, const float* point) {
      if (point) {
        // The normal is at hand: the distance, self and normal tests are
        // combined into one branch.
        const Vector3f m(point[3], point[4], point[5]);
        if ((d < R) & (includeSelf | (d != 0.0f)) & (m.dot(n) > cosThreshold)) knn.offer(d, *primRef);
        return;
      }
      if (!(d < R && (includeSelf || d != 0.0f))) return;
      Vector3f m;
      if (triangles) {
        const MatrixXu& F = *faceMatrix_;
        const uint32_t prim = *primRef;
        m = N.col(F(0, prim)) + N.col(F(1, prim)) + N.col(F(2, prim));
      } else {
        m = N.col(*primRef);
      }
      if (m.dot(n) > cosThreshold) knn.offer(d, *primRef);
    });
  };
  withKNearest(result, k, primitiveCount(), R, run);
  radius = std::sqrt(R);
}

namespace {

// Queries walked at once by findKNearestBatch, a block of each in turn:
// while one waits on its next block the other goes on. More walks, or a
// ring of them stepped through an index, measured no faster.
constexpr size_t kInterleavedWalks = 2;

// A squared distance a little above d: no box of a point at squared distance
// d is computed further than this from a query (a box's gaps are no larger
// than the point's differences, and the two sums of squares differ by a few
// roundings at most, or by a few units of the smallest normal float once they
// underflow).
constexpr float kWidenScale = 1.0f + 16.0f * FLT_EPSILON, kWidenFloor = 4.0f * FLT_MIN;
inline float widened(float d) { return d * kWidenScale + kWidenFloor; }

// The k + 1 nearest candidates offered so far: the first ones as they come,
// then, once full, a max-heap whose top bounds what is offered next.
struct NearestSet {
  DistanceAndPrim* items;
  uint32_t capacity;
  float& bound; // the walk's radius
  uint32_t size;

  [[gnu::always_inline]] void offer(float d, uint32_t prim) {
    if (size < capacity) {
      items[size++] = {d, prim};
      if (size == capacity) {
        std::make_heap(items, items + capacity, [](const auto& a, const auto& b) { return a.first < b.first; });
        bound = items[0].first;
      }
      return;
    }
    if (capacity == kUsualK + 1) pushPopMax(items, kUsualK + 1, {d, prim});
    else pushPopMax(items, capacity, {d, prim});
    bound = items[0].first;
  }
};

// Queries [begin, end) answered by findKNearest one after another.
[[gnu::noinline]] void kNearestOneByOne(const BVH& bvh, const MatrixXf& points, const MatrixXf* normals,
                                        uint32_t begin, uint32_t end, uint32_t k, float radius,
                                        std::pair<float, uint32_t>* lists, uint32_t* sizes, float* radii,
                                        float angleDegrees, bool includeSelf) {
  std::vector<std::pair<float, uint32_t>> list;
  for (uint32_t i = begin; i != end; ++i) {
    float r = radius;
    if (normals) bvh.findKNearest(points.col(i), normals->col(i), k, r, list, angleDegrees, includeSelf);
    else bvh.findKNearest(points.col(i), k, r, list, includeSelf);
    std::copy(list.begin(), list.end(), lists + size_t(i - begin) * k);
    sizes[i - begin] = uint32_t(list.size());
    radii[i - begin] = r;
  }
}

} // namespace

// Each query looks for its k + 1 nearest candidates and answers from them
// where they settle findKNearest's answer; otherwise findKNearest answers it.
// - The first k are findKNearest's when the (k + 1)-th lies beyond the k-th
//   by more than a box distance's rounding. A candidate nearer than the k-th
//   can only be left out, here or by findKNearest, where a box's distance
//   rounds above the radius of the moment; that radius is then within
//   rounding of the candidate's distance, and so of the k-th distance, and
//   the (k + 1)-th found would be no further.
// - A query that finds k or fewer without a starting radius of its own was
//   walked as findKNearest walks it: the same boxes against the same radius,
//   so it has the same candidates.
// - Where candidates tie, or nearly tie, at the k-th distance, which of them
//   findKNearest keeps depends on the order of its walk, so it walks; so
//   does, at once, a query whose neighbours in leaf order tie that way.
// A query that is one of the hierarchy's own points starts from the (k + 1)-th
// nearest of its neighbours in leaf order, a little widened, instead of the
// search radius, which leaves most of the tree out at once.
[[gnu::flatten]] void BVH::findKNearestBatch(const MatrixXf& points, const MatrixXf* normals, uint32_t begin,
                                              uint32_t end, uint32_t k, float radius,
                                              std::pair<float, uint32_t>* lists, uint32_t* sizes, float* radii,
                                              float angleDegrees, bool includeSelf) const {
  if (begin > end || end > uint64_t(points.cols()) || points.rows() < 3 ||
      (normals && (end > uint64_t(normals->cols()) || normals->rows() < 3)))
    throw std::invalid_argument("BVH::findKNearestBatch: query range beyond the points or normals given");
  if (begin == end) return;
  const float cosThreshold = float(std::cos(double(angleDegrees) * M_PI / 180.0));
  if (k == 0 || k >= kLocalK || !blockWalk_ || nodes_.empty() || nodes_[0].isLeaf()) {
    kNearestOneByOne(*this, points, normals, begin, end, k, radius, lists, sizes, radii, angleDegrees, includeSelf);
    return;
  }
  const uint32_t kPlus = k + 1;
  // The queries are the hierarchy's own points, found in leaf order.
  const bool ownPoints = &points == positionMatrix_ && !leafPoints_.empty() &&
                         leafPosition_.size() == size_t(points.cols());
  std::vector<uint32_t> walked; // the queries left to findKNearest
  // Each walk is walkBlocksFrom's, cut into steps, one block to a step (with
  // the leaves it leads to up to the next block); after a step, while the
  // other walk takes its own, the next block is on its way from memory.
  const auto walkAll = [&](auto withNormals) {
    constexpr bool WithNormals = decltype(withNormals)::value;
    struct Pending {
      float distance; // to the bounds of the node's points
      uint32_t child;
      uint32_t header;
    };
    struct Walk {
      __m128 px, py, pz;
      Vector3f p, n;
      float R; // candidates are taken below it, nodes left out beyond it
      DistanceAndPrim items[kLocalK];
      uint32_t size;
      bool seeded; // R started below the search radius
      uint32_t query;
      uint32_t block; // read at the next step
      BasicNodeStack<Pending>* stack;
    };

    const PointBlock* const blocks = blocks_.data();
    const MatrixXf& N = *normalMatrix_;
    const float R0 = radius * radius;
    // As in walkBlocksFrom: where a child's data starts, by its header's leaf
    // bit.
    const char* const base[2] = {reinterpret_cast<const char*>(blocks),
                                 leafPoints_.empty() ? reinterpret_cast<const char*>(blocks)
                                                     : reinterpret_cast<const char*>(leafPoints_.data())};
    const size_t stride[2] = {sizeof(PointBlock), leafPoints_.empty() ? 0 : 6 * sizeof(float)};
    // Whether a point at squared distance d below T, with the normal at
    // `point` (or that of primitive *primRef), is a candidate for a query
    // with the normal n, as findKNearest tests it.
    const auto candidate = [&](const Vector3f& n, const uint32_t* primRef, float d, const float* point,
                               float T) -> bool {
      if constexpr (WithNormals) {
        if (point)
          return (d < T) & (includeSelf | (d != 0.0f)) &
                 (Vector3f(point[3], point[4], point[5]).dot(n) > cosThreshold);
        return d < T && (includeSelf || d != 0.0f) && N.col(*primRef).dot(n) > cosThreshold;
      } else {
        (void)n, (void)primRef, (void)point;
        return (d < T) & (includeSelf | (d != 0.0f));
      }
    };

    // One block of the walk and the leaves up to the next block; false when
    // the walk is done.
    const auto step = [&](Walk& w) {
      float R = w.R;
      NearestSet set{w.items, kPlus, R, w.size};
      const Vector3f& p = w.p;
      const Vector3f& n = w.n;
      const __m128 px = w.px, py = w.py, pz = w.pz;
      uint32_t block = w.block;
      const auto visit = [&](const uint32_t* primRef, float d, const float* point) {
        if (candidate(n, primRef, d, point, R)) set.offer(d, *primRef);
      };
      const auto stop = [&](bool more) {
        w.R = R;
        w.block = block;
        w.size = set.size;
        return more;
      };
      // The walk goes on at `block`: fetched while the other walks step.
      const auto fetch = [&] {
        __builtin_prefetch(blocks + block);
        __builtin_prefetch(reinterpret_cast<const char*>(blocks + block) + 64);
        return stop(true);
      };
      const OrderedChildren o = orderChildren(blocks[block], base, stride, px, py, pz);
      const uint32_t nearChild = o.nearChild, nearHeader = o.nearHeader, farChild = o.farChild,
                     farHeader = o.farHeader;
      const float farDisk = o.farDisk, nearPoints = o.nearPoints, farPoints = o.farPoints;
      if (!(nearPoints > R)) {
        if (!(nearHeader & 1u)) {
          w.stack->pushIf((R > farDisk) & !(farPoints > R), {farPoints, farChild, farHeader});
          block = nearChild;
          return fetch();
        }
        visitLeaf(nearChild, nearHeader >> 1, p, visit);
      }
      if ((R > farDisk) & !(farPoints > R)) {
        if (!(farHeader & 1u)) {
          block = farChild;
          return fetch();
        }
        visitLeaf(farChild, farHeader >> 1, p, visit);
      }
      for (;;) {
        if (w.stack->empty()) return stop(false);
        const Pending next = w.stack->pop();
        if (next.distance > R) continue;
        if (!(next.header & 1u)) {
          block = next.child;
          return fetch();
        }
        visitLeaf(next.child, next.header >> 1, p, visit);
      }
    };
    // Answers query w from its candidates, or leaves it to findKNearest.
    // Kept out of line, as `start` is: inlined into the steps' loop, both
    // made the steps slower.
    const auto finish = [&](Walk& w) __attribute__((noinline)) {
      const DistanceAndPrim* const s = w.items;
      const uint32_t m = w.size;
      DistanceAndPrim* const list = lists + size_t(w.query - begin) * k;
      if (m < kPlus) {
        // Never full: every candidate within the search radius.
        if (w.seeded) {
          walked.push_back(w.query);
          return;
        }
        std::copy(s, s + m, list);
        sizes[w.query - begin] = m;
        radii[w.query - begin] = std::sqrt(R0);
        return;
      }
      // A max-heap: the (k + 1)-th at its top, the k-th the larger of the
      // top's children. The (k + 1)-th must also lie clearly within the
      // search radius: findKNearest's walk then met more than k candidates
      // and gives the k-th distance as its radius.
      const float kth = k == 1 ? s[1].first : std::max(s[1].first, s[2].first);
      if (!(s[0].first > widened(kth)) || widened(s[0].first) > R0) {
        walked.push_back(w.query);
        return;
      }
      std::copy(s + 1, s + kPlus, list);
      sizes[w.query - begin] = k;
      radii[w.query - begin] = std::sqrt(kth);
    };
    // Starts query i in `w`; false when it is done at once (the root's
    // points lie beyond the radius).
    const auto start = [&](Walk& w, uint32_t i) __attribute__((noinline)) {
      w.query = i;
      w.p = points.col(i);
      if constexpr (WithNormals) w.n = normals->col(i);
      w.px = _mm_set1_ps(w.p.x());
      w.py = _mm_set1_ps(w.p.y());
      w.pz = _mm_set1_ps(w.p.z());
      w.size = 0;
      w.seeded = false;
      w.R = R0;
      if (boxDistance(rootPointBox_, lanesOf(w.p)) > R0) {
        finish(w);
        return false;
      }
      if (ownPoints) {
        // The (k + 1)-th nearest of the query's neighbours in leaf order.
        const uint32_t j = leafPosition_[i], count = uint32_t(leafPosition_.size());
        const uint32_t first = j > kPlus ? j - kPlus : 0u, last = std::min(count, j + kPlus + 1);
        alignas(16) float near[2 * kLocalK + 4]; // up to 2 k + 3, padded to a multiple of four
        uint32_t found = 0;
        const auto seed = [&](const uint32_t* primRef, float d, const float* point) {
          near[found] = d;
          found += candidate(w.n, primRef, d, point, R0) ? 1u : 0u;
        };
        visitLeaf(first, last - first, w.p, seed);
        if (found >= kPlus) {
          // The (k + 1)-th smallest: the largest distance with no more than k
          // smaller ones, four distances at a time (padded with infinity,
          // which has found smaller ones). On the way, whether two distances
          // tie or nearly tie.
          for (uint32_t a = found; a % 4; ++a) near[a] = std::numeric_limits<float>::infinity();
          const __m128i kLanes = _mm_set1_epi32(int(k));
          const __m128 widen = _mm_set1_ps(kWidenScale), smallest = _mm_set1_ps(kWidenFloor);
          __m128 next = _mm_setzero_ps();
          __m128i ties = _mm_setzero_si128();
          for (uint32_t a = 0; a < found; a += 4) {
            const __m128 these = _mm_load_ps(near + a);
            const __m128 wide = _mm_add_ps(_mm_mul_ps(these, widen), smallest); // widened, lane by lane
            __m128i smaller = _mm_setzero_si128(), close = _mm_setzero_si128();
            for (uint32_t b = 0; b < found; ++b) {
              const __m128 other = _mm_set1_ps(near[b]);
              smaller = _mm_sub_epi32(smaller, _mm_castps_si128(_mm_cmplt_ps(other, these)));
              close = _mm_sub_epi32(
                  close, _mm_castps_si128(_mm_and_ps(_mm_cmpge_ps(other, these), _mm_cmple_ps(other, wide))));
            }
            next = _mm_max_ps(next, _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(smaller, kLanes)), these));
            ties = _mm_or_si128(ties, _mm_cmpgt_epi32(close, _mm_set1_epi32(1)));
          }
          // Where neighbours tie, the k nearest often tie too (as on a grid):
          // such a query is left to findKNearest at once.
          if (_mm_movemask_epi8(ties)) {
            walked.push_back(i);
            return false;
          }
          alignas(16) float lanes[4];
          _mm_store_ps(lanes, next);
          const float nextNear = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
          const float T = widened(nextNear);
          if (T < R0) {
            w.R = T;
            w.seeded = true;
          }
        }
      }
      w.block = 0;
      return true;
    };

    BasicNodeStack<Pending> stacks[kInterleavedWalks];
    Walk walks[kInterleavedWalks] = {}; // a walk left without a query is never read
    bool live[kInterleavedWalks];
    uint32_t nextQuery = begin;
    const auto refill = [&](Walk& w) {
      while (nextQuery != end)
        if (start(w, nextQuery++)) return true;
      return false;
    };
    const auto stepOne = [&](Walk& w, bool& isLive) {
      if (!step(w)) {
        finish(w);
        isLive = refill(w);
      }
    };
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((walks[I].stack = &stacks[I], live[I] = refill(walks[I])), ...);
      while ((live[I] & ...)) (stepOne(walks[I], live[I]), ...);
      const auto drain = [&](Walk& w, bool& isLive) {
        while (isLive) stepOne(w, isLive);
      };
      (drain(walks[I], live[I]), ...);
    }(std::make_index_sequence<kInterleavedWalks>());
  };
  if (normals) walkAll(std::true_type());
  else walkAll(std::false_type());
  for (const uint32_t i : walked)
    kNearestOneByOne(*this, points, normals, i, i + 1, k, radius, lists + size_t(i - begin) * k, sizes + (i - begin),
                     radii + (i - begin), angleDegrees, includeSelf);
}

} // namespace instantMeshes
