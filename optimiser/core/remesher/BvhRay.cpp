// Ray queries of the BVH: the slab test of a node box, the triangle test
// without tolerance, the disk test of a point, and the walks for the nearest
// and for any hit.

#include "remesher/Bvh.h"
#include "remesher/BvhNodeStack.h"

#include <immintrin.h>

#include <algorithm>

namespace instantMeshes {
namespace {

// The slab test of a node box, on all three axes at once. Divisions rather than a
// reciprocal, so that the box test never rejects a box whose triangle the
// exact test would hit. Per axis, a zero direction component needs the
// origin inside the slab and leaves the range alone; otherwise the range is
// narrowed to [min(t1, t2), max(t1, t2)], with std::min / std::max's rule
// for NaN (the current bound is kept). The range only narrows, so testing
// it once after the three axes answers as testing it after each would.
struct SlabTest {
  __m128 o, d, flat;

  explicit SlabTest(const Ray& ray)
      : o(_mm_setr_ps(ray.origin.x(), ray.origin.y(), ray.origin.z(), 0.0f)),
        d(_mm_setr_ps(ray.direction.x(), ray.direction.y(), ray.direction.z(), 0.0f)),
        flat(_mm_cmpeq_ps(d, _mm_setzero_ps())) {} // the fourth lane is always flat and inside

  __attribute__((always_inline)) bool hits(const AABB& box, float tMin, float tMax) const {
    const __m128 lo = _mm_setr_ps(box.min.x(), box.min.y(), box.min.z(), 0.0f);
    const __m128 hi = _mm_setr_ps(box.max.x(), box.max.y(), box.max.z(), 0.0f);
    const __m128 outside = _mm_or_ps(_mm_cmplt_ps(o, lo), _mm_cmpgt_ps(o, hi));
    if (_mm_movemask_ps(_mm_and_ps(flat, outside)) != 0) return false;
    const __m128 t1 = _mm_div_ps(_mm_sub_ps(lo, o), d), t2 = _mm_div_ps(_mm_sub_ps(hi, o), d);
    // std::min(t1, t2) is t2 < t1 ? t2 : t1, which _mm_min_ps(t2, t1) gives;
    // std::max(t1, t2) is t1 < t2 ? t2 : t1, which _mm_max_ps(t2, t1) gives.
    const float inf = std::numeric_limits<float>::infinity();
    alignas(16) float nearAxis[4], farAxis[4];
    _mm_store_ps(nearAxis, select(_mm_set1_ps(-inf), _mm_min_ps(t2, t1)));
    _mm_store_ps(farAxis, select(_mm_set1_ps(inf), _mm_max_ps(t2, t1)));
    float nearT = -inf, farT = inf;
    for (int i = 0; i < 3; ++i) {
      nearT = std::max(nearT, nearAxis[i]);
      farT = std::min(farT, farAxis[i]);
    }
    return farT >= nearT && farT >= tMin && nearT <= tMax;
  }

  // flat lanes from a, the others from b.
  __m128 select(__m128 a, __m128 b) const { return _mm_or_ps(_mm_and_ps(flat, a), _mm_andnot_ps(flat, b)); }
};

// Both children of an inner node against a ray, with the slab test of
// SlabTest to the same bit for each: lanes 0 and 1 hold a child's minimum,
// lanes 2 and 3 its maximum, so one division per axis serves both children.
// Per axis, std::min(t1, t2) is _mm_min_ps(t2, t1) and std::max(t1, t2) is
// _mm_max_ps(t2, t1); the range is narrowed x, y, z in that order as
// std::max / std::min would, a NaN leaving the bound as it was.
struct BlockSlabTest {
  __m128 o[3], d[3];
  bool flat[3];
  __m128 tMin;

  explicit BlockSlabTest(const Ray& ray) : tMin(_mm_set1_ps(ray.tMin)) {
    for (int a = 0; a < 3; ++a) {
      o[a] = _mm_set1_ps(ray.origin[a]);
      d[a] = _mm_set1_ps(ray.direction[a]);
      flat[a] = ray.direction[a] == 0.0f;
    }
  }

  // Bit c set: child c is hit under tMax. nearT receives each child's entry
  // parameter, which is all a later test under a smaller tMax needs.
  __attribute__((always_inline)) int hits(const float (&box)[3][4], float tMax, float (&nearT)[4]) const {
    const float inf = std::numeric_limits<float>::infinity();
    __m128 nearV = _mm_set1_ps(-inf), farV = _mm_set1_ps(inf), outside = _mm_setzero_ps();
    for (int a = 0; a < 3; ++a) {
      const __m128 b = _mm_load_ps(box[a]);
      if (flat[a]) {
        // Outside the slab: below a minimum (lanes 0, 1) or above a maximum
        // (lanes 2, 3).
        const __m128 below = _mm_cmplt_ps(o[a], b), above = _mm_cmpgt_ps(o[a], b);
        outside = _mm_or_ps(outside, _mm_shuffle_ps(below, above, _MM_SHUFFLE(3, 2, 1, 0)));
        continue;
      }
      const __m128 t = _mm_div_ps(_mm_sub_ps(b, o[a]), d[a]);
      const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2));
      nearV = _mm_max_ps(_mm_min_ps(swapped, t), nearV);
      farV = _mm_min_ps(_mm_max_ps(swapped, t), farV);
    }
    const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(farV, nearV), _mm_cmpge_ps(farV, tMin)),
                                 _mm_cmple_ps(nearV, _mm_set1_ps(tMax)));
    const int out = _mm_movemask_ps(outside);
    _mm_store_ps(nearT, nearV);
    return _mm_movemask_ps(ok) & ~(out | (out >> 2)) & 3;
  }
};

// The triangle test without tolerance (Möller-Trumbore): a zero determinant
// misses, u, v and u + v may meet their bounds, and t counts in
// [tMin, tMax].
__attribute__((always_inline)) inline bool triangleHit(const Ray& ray, const Vector3f& p0, const Vector3f& p1,
                                                       const Vector3f& p2, float& t, std::pair<float, float>& uv) {
  const Vector3f e1 = p1 - p0, e2 = p2 - p0;
  const Vector3f P = ray.direction.cross(e2);
  const float det = e1.dot(P);
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  const Vector3f T = ray.origin - p0;
  const float u = T.dot(P) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const Vector3f Q = T.cross(e1);
  const float v = ray.direction.dot(Q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float hit = e2.dot(Q) * inv;
  if (hit < ray.tMin || hit > ray.tMax) return false;
  t = hit;
  uv = {u, v};
  return true;
}

} // namespace

bool BVH::rayIntersectTri(const Ray& ray, uint32_t face, float& t, std::pair<float, float>& uv) const {
  const MatrixXu& F = *faceMatrix_;
  const MatrixXf& V = *positionMatrix_;
  return triangleHit(ray, V.col(F(0, face)), V.col(F(1, face)), V.col(F(2, face)), t, uv);
}

bool BVH::rayIntersectDisk(const Ray& ray, uint32_t point, float& t) const {
  const Vector3f v = positionMatrix_->col(point), n = normalMatrix_->col(point);
  const float dp = ray.direction.dot(n);
  if (std::abs(dp) < kSmall) return false;
  t = (n.dot(v) - n.dot(ray.origin)) / dp;
  return (ray(t) - v).squaredNorm() < diskRadius * diskRadius;
}

// Walks the nodes whose boxes the ray meets under its current tMax; `visit`
// tests one primitive and returns true to end the walk at once.
template <typename Visit>
bool BVH::walkRay(Ray& ray, Visit&& visit) const {
  const SlabTest slab(ray);
  NodeStack stack;
  uint32_t idx = 0;
  for (;;) {
    const BVHTreeNode& nd = nodes_[idx];
    if (slab.hits(nd.box, ray.tMin, ray.tMax)) {
      if (!nd.isLeaf()) {
        // The second child is met after the first one's subtree, often at
        // once when that subtree misses: fetch it early.
        __builtin_prefetch(&nodes_[nd.link]);
        stack.push(nd.link);
        idx = idx + 1;
        continue;
      }
      for (uint32_t j = 0; j < nd.primCount(); ++j)
        if (visit(primIndices_[nd.link + j])) return true;
    }
    if (stack.empty()) return false;
    idx = stack.pop();
  }
}

void BVH::makeRayBlocks() {
  copyLeafTriangles();
  rayBlocks_.clear();
  rayGrandchildren_.clear();
  // An inner node's block is the number of inner nodes before it.
  std::vector<uint32_t> blockOf(nodes_.size(), INVALID);
  uint32_t count = 0;
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (!nodes_[i].isLeaf()) blockOf[i] = count++;
  rayBlocks_.assign(count, RayBlock{});
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const BVHTreeNode& nd = nodes_[i];
    if (nd.isLeaf()) continue;
    RayBlock& block = rayBlocks_[blockOf[i]];
    const uint32_t children[2] = {uint32_t(i + 1), nd.link};
    for (int slot = 0; slot < 2; ++slot) {
      const BVHTreeNode& c = nodes_[children[slot]];
      block.child[slot] = c.isLeaf() ? c.link : blockOf[children[slot]];
      block.header[slot] = c.header;
      for (int a = 0; a < 3; ++a) {
        block.box[a][slot] = c.box.min[a];
        block.box[a][slot + 2] = c.box.max[a];
      }
    }
  }
  rayGrandchildren_.assign(count, RayGrandchildren{{INVALID, INVALID, INVALID, INVALID}});
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].isLeaf()) continue;
    RayGrandchildren& g = rayGrandchildren_[blockOf[i]];
    const uint32_t children[2] = {uint32_t(i + 1), nodes_[i].link};
    for (int slot = 0; slot < 2; ++slot) {
      const BVHTreeNode& c = nodes_[children[slot]];
      if (c.isLeaf()) continue;
      const uint32_t grandchildren[2] = {children[slot] + 1, c.link};
      for (int k = 0; k < 2; ++k) {
        const BVHTreeNode& gc = nodes_[grandchildren[k]];
        g.ref[2 * slot + k] = gc.isLeaf() ? (gc.link | kLeafRef) : blockOf[grandchildren[k]];
      }
    }
  }
}

void BVH::copyLeafTriangles() {
  leafTriangles_.clear();
  copiedFaces_ = faceMatrix_;
  copiedPositions_ = positionMatrix_;
  const MatrixXu& F = *faceMatrix_;
  const MatrixXf& V = *positionMatrix_;
  // Without three corners for every face there is nothing to copy; the
  // walks then read the matrices themselves.
  if (F.rows() < 3 || V.rows() < 3 || size_t(F.cols()) < primIndices_.size()) return;
  leafTriangles_.resize(9 * primIndices_.size());
  for (size_t j = 0; j < primIndices_.size(); ++j) {
    float* q = leafTriangles_.data() + 9 * j;
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) q[3 * c + a] = V(a, F(c, primIndices_[j]));
  }
}

// walkRay over the blocks: the same nodes are met in the same order under
// the same tMax, so every box decision is walkRay's. A node's children are
// tested together when the node is entered; the first child is entered at
// once, as walkRay does, and the second waits on the stack with its entry
// parameter. tMax only shrinks meanwhile, and of the box test only
// "near <= tMax" depends on it, so that comparison, made again when the
// child is taken from the stack, completes the test walkRay makes then.
template <typename VisitLeaf>
bool BVH::walkRayBlocks(Ray& ray, VisitLeaf&& visitLeaf) const {
  if (!SlabTest(ray).hits(nodes_[0].box, ray.tMin, ray.tMax)) return false;
  if (nodes_[0].isLeaf()) return visitLeaf(nodes_[0].link, nodes_[0].primCount());
  struct Pending {
    float nearT;
    uint32_t child;
    uint32_t header;
  };
  const BlockSlabTest slab(ray);
  BasicNodeStack<Pending> stack;
  uint32_t block = 0;
  const float* const triangles = leafTriangles();
  const RayBlock* const blocks = rayBlocks_.data();
  const RayGrandchildren* const grand = rayGrandchildren_.data();
  for (;;) {
    const RayBlock& b = blocks[block];
    // One of the children is usually next: fetch inner children's blocks,
    // and leaf children's triangles, while this one's tests run. An inner
    // child's first child, when inner too, has the block after the child's,
    // so the walk reaches two levels ahead.
    const auto fetchTriangles = [&](uint32_t first) {
      if (!triangles) return;
      const char* q = reinterpret_cast<const char*>(triangles + 9 * size_t(first));
      __builtin_prefetch(q);
      __builtin_prefetch(q + 64);
    };
    for (int slot = 0; slot < 2; ++slot) {
      if (!(b.header[slot] & 1u)) {
        __builtin_prefetch(blocks + b.child[slot]);
        __builtin_prefetch(grand + b.child[slot]);
      } else {
        fetchTriangles(b.child[slot]);
      }
    }
    for (const uint32_t g : grand[block].ref) {
      if (g == INVALID) continue;
      if (g & kLeafRef) fetchTriangles(g & ~kLeafRef);
      else __builtin_prefetch(blocks + g);
    }
    alignas(16) float nearT[4];
    const int hit = slab.hits(b.box, ray.tMax, nearT);
    if (hit & 2) stack.push({nearT[1], b.child[1], b.header[1]});
    if (hit & 1) {
      if (!(b.header[0] & 1u)) {
        block = b.child[0];
        continue;
      }
      if (visitLeaf(b.child[0], b.header[0] >> 1)) return true;
    }
    for (;;) {
      if (stack.empty()) return false;
      const Pending next = stack.pop();
      if (!(next.nearT <= ray.tMax)) continue;
      if (!(next.header & 1u)) {
        block = next.child;
        break;
      }
      if (visitLeaf(next.child, next.header >> 1)) return true;
    }
  }
}

bool BVH::rayIntersect(Ray ray, uint32_t& prim, float& t, std::pair<float, float>* uv) const {
  if (nodes_.empty()) return false;
  t = std::numeric_limits<float>::infinity();
  bool found = false;
  if (isTriangleMode()) {
    const MatrixXu& F = *faceMatrix_;
    const MatrixXf& V = *positionMatrix_;
    const auto take = [&](uint32_t p, float hit, const std::pair<float, float>& coords) {
      prim = p;
      ray.tMax = t = hit;
      if (uv) *uv = coords;
      found = true;
    };
    const auto visit = [&](uint32_t p) {
      float hit = 0.0f;
      std::pair<float, float> coords;
      if (triangleHit(ray, V.col(F(0, p)), V.col(F(1, p)), V.col(F(2, p)), hit, coords)) take(p, hit, coords);
      return false;
    };
    if (!hasRayBlocks()) {
      walkRay(ray, visit);
      return found;
    }
    const float* const triangles = leafTriangles();
    walkRayBlocks(ray, [&](uint32_t first, uint32_t count) {
      for (uint32_t j = first; j < first + count; ++j) {
        if (!triangles) {
          visit(primIndices_[j]);
          continue;
        }
        const float* q = triangles + 9 * size_t(j);
        float hit = 0.0f;
        std::pair<float, float> coords;
        if (triangleHit(ray, Vector3f(q[0], q[1], q[2]), Vector3f(q[3], q[4], q[5]), Vector3f(q[6], q[7], q[8]), hit,
                        coords))
          take(primIndices_[j], hit, coords);
      }
      return false;
    });
    return found;
  }
  if (uv) *uv = {0.0f, 0.0f};
  walkRay(ray, [&](uint32_t p) {
    float hit = 0.0f;
    if (rayIntersectDisk(ray, p, hit)) {
      prim = p;
      ray.tMax = t = hit;
      found = true;
    }
    return false;
  });
  return found;
}

bool BVH::rayIntersect(Ray ray) const {
  if (nodes_.empty()) return false;
  if (isTriangleMode()) {
    const MatrixXu& F = *faceMatrix_;
    const MatrixXf& V = *positionMatrix_;
    const auto visit = [&](uint32_t p) {
      float hit = 0.0f;
      std::pair<float, float> coords;
      return triangleHit(ray, V.col(F(0, p)), V.col(F(1, p)), V.col(F(2, p)), hit, coords);
    };
    if (!hasRayBlocks()) return walkRay(ray, visit);
    const float* const triangles = leafTriangles();
    return walkRayBlocks(ray, [&](uint32_t first, uint32_t count) {
      for (uint32_t j = first; j < first + count; ++j) {
        if (!triangles) {
          if (visit(primIndices_[j])) return true;
          continue;
        }
        const float* q = triangles + 9 * size_t(j);
        float hit = 0.0f;
        std::pair<float, float> coords;
        if (triangleHit(ray, Vector3f(q[0], q[1], q[2]), Vector3f(q[3], q[4], q[5]), Vector3f(q[6], q[7], q[8]), hit,
                        coords))
          return true;
      }
      return false;
    });
  }
  return walkRay(ray, [&](uint32_t p) {
    float hit = 0.0f;
    return rayIntersectDisk(ray, p, hit);
  });
}

} // namespace instantMeshes
