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

} // namespace

bool BVH::rayIntersectTri(const Ray& ray, uint32_t face, float& t, std::pair<float, float>& uv) const {
  const MatrixXu& F = *faceMatrix_;
  const MatrixXf& V = *positionMatrix_;
  const Vector3f p0 = V.col(F(0, face)), p1 = V.col(F(1, face)), p2 = V.col(F(2, face));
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

bool BVH::rayIntersect(Ray ray, uint32_t& prim, float& t, std::pair<float, float>* uv) const {
  if (nodes_.empty()) return false;
  t = std::numeric_limits<float>::infinity();
  const bool triangles = isTriangleMode();
  if (!triangles && uv) *uv = {0.0f, 0.0f};
  bool found = false;
  walkRay(ray, [&](uint32_t p) {
    float hit = 0.0f;
    if (triangles) {
      std::pair<float, float> coords;
      if (rayIntersectTri(ray, p, hit, coords)) {
        prim = p;
        ray.tMax = t = hit;
        if (uv) *uv = coords;
        found = true;
      }
    } else if (rayIntersectDisk(ray, p, hit)) {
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
  const bool triangles = isTriangleMode();
  return walkRay(ray, [&](uint32_t p) {
    float hit = 0.0f;
    if (triangles) {
      std::pair<float, float> coords;
      return rayIntersectTri(ray, p, hit, coords);
    }
    return rayIntersectDisk(ray, p, hit);
  });
}

} // namespace instantMeshes
