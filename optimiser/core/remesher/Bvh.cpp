#include "remesher/Bvh.h"

#include "remesher/BvhBuild.h"
#include "remesher/BvhNodeStack.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include <immintrin.h>

#include <algorithm>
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

// Nodes of the subtree of `root` in depth-first order (parents first).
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
  nodes_.assign(2 * n, BVHTreeNode{0, 0, AABB()});
  nodes_[0].box = box;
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
  const uint32_t n = uint32_t(primIndices_.size());
  for (uint32_t i = 0; i < n; ++i) primIndices_[i] = i;
  {
    std::vector<uint32_t> scratch(n);
    BVHBuildTask root{*this, 0, primIndices_.data(), primIndices_.data() + n, scratch.data()};
    root.execute();
  }

  // Compact: drop the vacant slots, renumbering second children.
  const uint32_t count = statistics(0).second;
  std::vector<uint32_t> newIndex(nodes_.size());
  uint32_t vacant = 0;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    newIndex[i] = uint32_t(i) - vacant;
    if (nodes_[i].isVacant()) ++vacant;
  }
  std::vector<BVHTreeNode> compact;
  compact.reserve(count);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].isVacant()) continue;
    BVHTreeNode nd = nodes_[i];
    if (!nd.isLeaf()) nd.link = newIndex[nd.link];
    compact.push_back(nd);
  }
  nodes_ = std::move(compact);

  pointBoxes_.clear();
  leafPoints_.clear();
  if (isTriangleMode()) {
    progress_ = nullptr;
    return;
  }
  copyLeafPoints();
  // Until the refit the boxes are those of the points.
  pointBoxes_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i)
    pointBoxes_[i] = PointNode{nodes_[i].box, nodes_[i].header, nodes_[i].link, nodes_[i].box};
  // Disk radius: 3 x the mean distance to the nearest other point, summed in
  // double by a reduction whose split and join order is fixed.
  const uint32_t points = uint32_t(positionMatrix_->cols());
  const double sum = tbb::parallel_deterministic_reduce(
      tbb::blocked_range<uint32_t>(0u, points, 1024u), 0.0,
      [&](const tbb::blocked_range<uint32_t>& r, double acc) {
        for (uint32_t i = r.begin(); i != r.end(); ++i) {
          float radius = std::numeric_limits<float>::infinity();
          if (findNearest(positionMatrix_->col(i), radius, false) != INVALID) acc += radius;
        }
        return acc;
      },
      [](double a, double b) { return a + b; }, tbb::simple_partitioner());
  diskRadius = float(sum / double(points)) * 3.0f;
  refitBoundingBoxes(0);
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

void BVH::copyLeafPoints() {
  // Without a position and a normal for every point there is nothing to
  // copy; the walks then read the matrices themselves.
  const size_t n = primIndices_.size();
  if (isTriangleMode() || n == 0 || size_t(positionMatrix_->cols()) < n || size_t(normalMatrix_->cols()) < n ||
      positionMatrix_->rows() < 3 || normalMatrix_->rows() < 3) {
    leafPoints_.clear();
    return;
  }
  const MatrixXf& V = *positionMatrix_;
  const MatrixXf& N = *normalMatrix_;
  leafPoints_.resize(6 * primIndices_.size());
  for (size_t j = 0; j < primIndices_.size(); ++j) {
    const uint32_t p = primIndices_[j];
    float* q = leafPoints_.data() + 6 * j;
    q[0] = V(0, p), q[1] = V(1, p), q[2] = V(2, p);
    q[3] = N(0, p), q[4] = N(1, p), q[5] = N(2, p);
  }
}

void BVH::setNormalMatrix(const MatrixXf* N) {
  normalMatrix_ = N;
  if (!pointBoxes_.empty()) copyLeafPoints();
}

void BVH::setPositionMatrix(const MatrixXf* V) {
  positionMatrix_ = V;
  if (!pointBoxes_.empty()) copyLeafPoints();
}

void BVH::refitBoundingBoxes(uint32_t node) {
  const std::vector<uint32_t> order = subtreePreorder(nodes_, node);
  const MatrixXf& V = *positionMatrix_;
  const MatrixXf& N = *normalMatrix_;
  const float r = diskRadius;
  const bool points = pointBoxes_.size() == nodes_.size() && !isTriangleMode();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    BVHTreeNode& nd = nodes_[*it];
    if (!nd.isLeaf()) {
      nd.box = AABB::merge(nodes_[*it + 1].box, nodes_[nd.link].box);
      if (points)
        pointBoxes_[*it] = PointNode{AABB::merge(pointBoxes_[*it + 1].pointBox, pointBoxes_[nd.link].pointBox),
                                     nd.header, nd.link, nd.box};
      continue;
    }
    AABB box, pointBox;
    for (uint32_t j = 0; j < nd.primCount(); ++j) {
      const uint32_t p = primIndices_[nd.link + j];
      const Vector3f v = V.col(p), n = N.col(p);
      if (!leafPoints_.empty()) {
        float* q = leafPoints_.data() + 6 * size_t(nd.link + j);
        q[0] = v.x(), q[1] = v.y(), q[2] = v.z();
        q[3] = n.x(), q[4] = n.y(), q[5] = n.z();
      }
      pointBox.expandBy(v);
      const Vector3f t = tangentOf(n);
      const Vector3f s = t.cross(n);
      box.expandBy(Vector3f(v + r * s + r * t));
      box.expandBy(Vector3f(v + r * s - r * t));
      box.expandBy(Vector3f(v - r * s + r * t));
      box.expandBy(Vector3f(v - r * s - r * t));
    }
    nd.box = box;
    if (points) pointBoxes_[*it] = PointNode{pointBox, nd.header, nd.link, nd.box};
  }
}

template <typename Visit>
void BVH::walkNearestFirst(const Vector3f& p, float& R, Visit&& visit) const {
  if (nodes_.empty()) return;
  if (pointBoxes_.empty()) walkNearestFirstIn(nodes_, p, R, visit);
  else walkNearestFirstIn(pointBoxes_, p, R, visit);
}

template <typename Node, typename Visit>
void BVH::walkNearestFirstIn(const std::vector<Node>& nodes, const Vector3f& p, float& R, Visit& visit) const {
  const bool points = !leafPoints_.empty();
  const __m128 pl = lanesOf(p);
  NodeStack stack;
  uint32_t idx = 0;
  for (;;) {
    const Node& nd = nodes[idx];
    // Every primitive of a node lies in its proximity box and R only
    // shrinks, so a node pruned by that box would offer nothing: the walk
    // visits and offers exactly as with the node boxes, in the same order.
    if (boxDistance(proximityBoxOf(nd), pl) > R) {
      if (stack.empty()) return;
      idx = stack.pop();
      continue;
    }
    if (!(nd.header & 1u)) {
      const float d1 = boxDistance(nodes[idx + 1].box, pl);
      const float d2 = boxDistance(nodes[nd.link].box, pl);
      if (d2 > d1) {
        if (R > d2) stack.push(nd.link);
        idx = idx + 1;
      } else {
        if (R > d1) stack.push(idx + 1);
        idx = nd.link;
      }
      continue;
    }
    const uint32_t count = nd.header >> 1;
    if (points) {
      // The leaf's points lie side by side in leafPoints_.
      const float* q = leafPoints_.data() + 6 * size_t(nd.link);
      for (uint32_t j = 0; j < count; ++j, q += 6)
        visit(primIndices_[nd.link + j], (Vector3f(q[0], q[1], q[2]) - p).squaredNorm(), q);
    } else {
      for (uint32_t j = 0; j < count; ++j) {
        const uint32_t prim = primIndices_[nd.link + j];
        visit(prim, (primitivePosition(prim) - p).squaredNorm(), nullptr);
      }
    }
    if (stack.empty()) return;
    idx = stack.pop();
  }
}

void BVH::findNearestWithRadius(const Vector3f& p, float radius, std::vector<uint32_t>& result,
                                bool includeSelf) const {
  result.clear();
  if (nodes_.empty()) return;
  const float R = radius * radius;
  NodeStack stack;
  uint32_t idx = 0;
  for (;;) {
    const BVHTreeNode& nd = nodes_[idx];
    // Every primitive of a node lies in its proximity box and R only
    // shrinks, so a node pruned by that box would offer nothing: the walk
    // visits and offers exactly as with the node boxes, in the same order.
    if ((pointBoxes_.empty() ? nodes_[idx].box : pointBoxes_[idx].pointBox).squaredDistanceTo(p) > R) {
      if (stack.empty()) return;
      idx = stack.pop();
      continue;
    }
    if (!nd.isLeaf()) {
      stack.push(nd.link);
      idx = idx + 1;
      continue;
    }
    for (uint32_t j = 0; j < nd.primCount(); ++j) {
      const uint32_t prim = primIndices_[nd.link + j];
      const float d = (primitivePosition(prim) - p).squaredNorm();
      if (d < R && (includeSelf || d != 0.0f)) result.push_back(prim);
    }
    if (stack.empty()) return;
    idx = stack.pop();
  }
}

uint32_t BVH::findNearest(const Vector3f& p, float& radius, bool includeSelf) const {
  float R = radius * radius;
  uint32_t best = INVALID;
  walkNearestFirst(p, R, [&](uint32_t prim, float d, const float*) {
    if (d < R && (includeSelf || d != 0.0f)) {
      R = d;
      best = prim;
    }
  });
  radius = std::sqrt(R);
  return best;
}

namespace {

struct KNearest {
  std::vector<std::pair<float, uint32_t>>& result;
  uint32_t k;
  float& R;
  bool heap = false;

  // A function object rather than a function pointer, so that the heap
  // steps inline the comparison.
  struct ByDistance {
    bool operator()(const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) const {
      return a.first < b.first;
    }
  };
  static constexpr ByDistance byDistance{};
  void offer(float d, uint32_t prim) {
    if (result.size() < k) {
      result.emplace_back(d, prim);
      return;
    }
    if (!heap) {
      std::make_heap(result.begin(), result.end(), byDistance);
      heap = true;
    }
    result.emplace_back(d, prim);
    std::push_heap(result.begin(), result.end(), byDistance);
    std::pop_heap(result.begin(), result.end(), byDistance);
    result.pop_back();
    R = result.front().first;
  }
};

} // namespace

void BVH::findKNearest(const Vector3f& p, uint32_t k, float& radius,
                       std::vector<std::pair<float, uint32_t>>& result, bool includeSelf) const {
  result.clear();
  if (k == 0 || nodes_.empty()) return;
  float R = radius * radius;
  KNearest knn{result, k, R};
  walkNearestFirst(p, R, [&](uint32_t prim, float d, const float*) {
    if (d < R && (includeSelf || d != 0.0f)) knn.offer(d, prim);
  });
  radius = std::sqrt(R);
}

void BVH::findKNearest(const Vector3f& p, const Vector3f& n, uint32_t k, float& radius,
                       std::vector<std::pair<float, uint32_t>>& result, float angleDegrees,
                       bool includeSelf) const {
  result.clear();
  if (k == 0 || nodes_.empty()) return;
  const float cosThreshold = float(std::cos(double(angleDegrees) * M_PI / 180.0));
  const MatrixXf& N = *normalMatrix_;
  const bool triangles = isTriangleMode();
  float R = radius * radius;
  KNearest knn{result, k, R};
  walkNearestFirst(p, R, [&](uint32_t prim, float d, const float* point) {
    if (!(d < R && (includeSelf || d != 0.0f))) return;
    Vector3f m;
    if (triangles) {
      const MatrixXu& F = *faceMatrix_;
      m = N.col(F(0, prim)) + N.col(F(1, prim)) + N.col(F(2, prim));
    } else if (point) {
      m = Vector3f(point[3], point[4], point[5]);
    } else {
      m = N.col(prim);
    }
    if (m.dot(n) > cosThreshold) knn.offer(d, prim);
  });
  radius = std::sqrt(R);
}

} // namespace instantMeshes
