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

// Several boxes against a ray at once, with the slab test of SlabTest to the
// same bit for each: two boxes with a box's minimum in lanes 0 and 1 and its
// maximum in lanes 2 and 3 (one division per axis serves both), or four
// boxes with their minima and maxima apart.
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

  // Four boxes, their minima in lo, their maxima in hi: bit i set when box
  // i is hit under tMax.
  __attribute__((always_inline)) int hits(const float (&lo)[3][4], const float (&hi)[3][4], float tMax,
                                          float (&nearT)[4]) const {
    const float inf = std::numeric_limits<float>::infinity();
    __m128 nearV = _mm_set1_ps(-inf), farV = _mm_set1_ps(inf), outside = _mm_setzero_ps();
    for (int a = 0; a < 3; ++a) {
      const __m128 l = _mm_load_ps(lo[a]), h = _mm_load_ps(hi[a]);
      if (flat[a]) {
        outside = _mm_or_ps(outside, _mm_or_ps(_mm_cmplt_ps(o[a], l), _mm_cmpgt_ps(o[a], h)));
        continue;
      }
      const __m128 t1 = _mm_div_ps(_mm_sub_ps(l, o[a]), d[a]), t2 = _mm_div_ps(_mm_sub_ps(h, o[a]), d[a]);
      nearV = _mm_max_ps(_mm_min_ps(t2, t1), nearV);
      farV = _mm_min_ps(_mm_max_ps(t2, t1), farV);
    }
    const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(farV, nearV), _mm_cmpge_ps(farV, tMin)),
                                 _mm_cmple_ps(nearV, _mm_set1_ps(tMax)));
    _mm_store_ps(nearT, nearV);
    return _mm_movemask_ps(ok) & ~_mm_movemask_ps(outside);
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

// The same test on a leaf-order copy of a triangle (its nine corner
// coordinates in one record).
template <typename LeafTriangle>
__attribute__((always_inline)) inline bool leafTriangleHit(const Ray& ray, const LeafTriangle& triangle, float& t,
                                                           std::pair<float, float>& uv) {
  const float* q = triangle.corner;
  return triangleHit(ray, Vector3f(q[0], q[1], q[2]), Vector3f(q[3], q[4], q[5]), Vector3f(q[6], q[7], q[8]), t, uv);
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
  // Depth parity in node order (parents come first); the inner nodes at an
  // even depth get blocks, numbered in node order.
  std::vector<uint8_t> odd(nodes_.size(), 0);
  std::vector<uint32_t> blockOf(nodes_.size(), INVALID);
  uint32_t count = 0;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].isLeaf()) continue;
    odd[i + 1] = odd[nodes_[i].link] = uint8_t(!odd[i]);
    if (!odd[i]) blockOf[i] = count++;
  }
  const float inf = std::numeric_limits<float>::infinity();
  rayBlocks_.assign(count, RayBlock{});
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (blockOf[i] == INVALID) continue;
    RayBlock& block = rayBlocks_[blockOf[i]];
    const uint32_t children[2] = {uint32_t(i + 1), nodes_[i].link};
    for (int slot = 0; slot < 2; ++slot) {
      const BVHTreeNode& c = nodes_[children[slot]];
      block.childRef[slot] = c.isLeaf() ? c.link : INVALID;
      block.childHeader[slot] = c.header;
      for (int a = 0; a < 3; ++a) {
        block.childBox[a][slot] = c.box.min[a];
        block.childBox[a][slot + 2] = c.box.max[a];
      }
      const uint32_t grandchildren[2] = {children[slot] + 1, c.link};
      for (int k = 0; k < 2; ++k) {
        const int lane = 2 * slot + k;
        block.grandRef[lane] = INVALID;
        block.grandHeader[lane] = 0;
        for (int a = 0; a < 3; ++a) block.grandLo[a][lane] = inf, block.grandHi[a][lane] = -inf;
        if (c.isLeaf()) continue;
        const BVHTreeNode& g = nodes_[grandchildren[k]];
        block.grandRef[lane] = g.isLeaf() ? g.link : blockOf[grandchildren[k]];
        block.grandHeader[lane] = g.header;
        for (int a = 0; a < 3; ++a) block.grandLo[a][lane] = g.box.min[a], block.grandHi[a][lane] = g.box.max[a];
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
  leafTriangles_.resize(primIndices_.size());
  for (size_t j = 0; j < primIndices_.size(); ++j) {
    LeafTriangle& tri = leafTriangles_[j];
    tri.prim = primIndices_[j];
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) tri.corner[3 * c + a] = V(a, F(c, tri.prim));
  }
}

// walkRay over the blocks: the same nodes are met in the same order under
// the same tMax, so every box decision is walkRay's. Entering a block, the
// walk tests the node's children and grandchildren under the current tMax.
// The first child is met at once, as walkRay meets it, and so is its first
// child; the others wait on the stack with their entry parameters. tMax only
// shrinks meanwhile, and of the box test only "near <= tMax" depends on it,
// so that comparison, made again when a node is taken from the stack,
// completes the test walkRay makes then. The second child waits as a guard
// above its grandchildren: when it fails, they are dropped with it.
template <typename VisitLeaf>
bool BVH::walkRayBlocks(Ray& ray, VisitLeaf&& visitLeaf) const {
  if (!SlabTest(ray).hits(nodes_[0].box, ray.tMin, ray.tMax)) return false;
  if (nodes_[0].isLeaf()) return visitLeaf(nodes_[0].link, nodes_[0].primCount());
  // header: odd, a leaf (count * 2 + 1, ref its first position); 0, an inner
  // node (ref its block); otherwise a guard with header / 2 grandchildren
  // below it.
  struct Pending {
    float nearT;
    uint32_t ref;
    uint32_t header;
  };
  const BlockSlabTest slab(ray);
  BasicNodeStack<Pending> stack;
  uint32_t block = 0;
  const LeafTriangle* const triangles = leafTriangles();
  const RayBlock* const blocks = rayBlocks_.data();
  const auto fetchTriangles = [&](uint32_t first) {
    if (!triangles) return;
    const char* q = reinterpret_cast<const char*>(triangles + first);
    __builtin_prefetch(q);
    __builtin_prefetch(q + 64);
  };
  for (;;) {
    const RayBlock& b = blocks[block];
    // One of the grandchildren (or leaf children) is usually next: fetch
    // their blocks or triangles while this block's tests run.
    for (int slot = 0; slot < 2; ++slot) {
      if (b.childHeader[slot] & 1u) {
        fetchTriangles(b.childRef[slot]);
        continue;
      }
      for (int lane = 2 * slot; lane < 2 * slot + 2; ++lane) {
        if (b.grandHeader[lane] & 1u) {
          fetchTriangles(b.grandRef[lane]);
        } else {
          const char* q = reinterpret_cast<const char*>(blocks + b.grandRef[lane]);
          __builtin_prefetch(q);
          __builtin_prefetch(q + 64);
          __builtin_prefetch(q + 128);
        }
      }
    }
    alignas(16) float nearC[4], nearG[4];
    const int hitC = slab.hits(b.childBox, ray.tMax, nearC);
    const int hitG = slab.hits(b.grandLo, b.grandHi, ray.tMax, nearG);
    if (hitC & 2) {
      if (b.childHeader[1] & 1u) {
        stack.push({nearC[1], b.childRef[1], b.childHeader[1]});
      } else if (hitG & 12) {
        uint32_t below = 0;
        for (int lane = 3; lane >= 2; --lane) {
          if (!(hitG & (1 << lane))) continue;
          stack.push({nearG[lane], b.grandRef[lane], b.grandHeader[lane]});
          ++below;
        }
        stack.push({nearC[1], INVALID, 2 * below});
      }
    }
    if (hitC & 1) {
      if (b.childHeader[0] & 1u) {
        if (visitLeaf(b.childRef[0], b.childHeader[0] >> 1)) return true;
      } else {
        if (hitG & 2) stack.push({nearG[1], b.grandRef[1], b.grandHeader[1]});
        if (hitG & 1) {
          if (b.grandHeader[0] == 0) {
            block = b.grandRef[0];
            continue;
          }
          if (visitLeaf(b.grandRef[0], b.grandHeader[0] >> 1)) return true;
        }
      }
    }
    for (;;) {
      if (stack.empty()) return false;
      const Pending next = stack.pop();
      const bool guard = next.header != 0 && !(next.header & 1u);
      if (!(next.nearT <= ray.tMax)) {
        if (guard)
          for (uint32_t k = 0; k < next.header / 2; ++k) stack.pop();
        continue;
      }
      if (guard) continue;
      if (next.header == 0) {
        block = next.ref;
        break;
      }
      if (visitLeaf(next.ref, next.header >> 1)) return true;
    }
  }
}

bool BVH::rayIntersect(Ray ray, uint32_t& prim, float& t, std::pair<float, float>* uv) const {
  if (nodes_.empty()) return false;
  t = std::numeric_limits<float>::infinity();
  bool found = false;
  if (isTriangleMode()) {
    const auto take = [&](uint32_t p, float hit, const std::pair<float, float>& coords) {
      prim = p;
      ray.tMax = t = hit;
      if (uv) *uv = coords;
      found = true;
    };
    const auto visit = [&](uint32_t p) {
      float hit = 0.0f;
      std::pair<float, float> coords;
      if (rayIntersectTri(ray, p, hit, coords)) take(p, hit, coords);
      return false;
    };
    if (!hasRayBlocks()) {
      walkRay(ray, visit);
      return found;
    }
    const LeafTriangle* const triangles = leafTriangles();
    walkRayBlocks(ray, [&](uint32_t first, uint32_t count) {
      for (uint32_t j = first; j < first + count; ++j) {
        if (!triangles) {
          visit(primIndices_[j]);
          continue;
        }
        float hit = 0.0f;
        std::pair<float, float> coords;
        if (leafTriangleHit(ray, triangles[j], hit, coords)) take(triangles[j].prim, hit, coords);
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
    const auto visit = [&](uint32_t p) {
      float hit = 0.0f;
      std::pair<float, float> coords;
      return rayIntersectTri(ray, p, hit, coords);
    };
    if (!hasRayBlocks()) return walkRay(ray, visit);
    const LeafTriangle* const triangles = leafTriangles();
    return walkRayBlocks(ray, [&](uint32_t first, uint32_t count) {
      for (uint32_t j = first; j < first + count; ++j) {
        if (!triangles) {
          if (visit(primIndices_[j])) return true;
          continue;
        }
        float hit = 0.0f;
        std::pair<float, float> coords;
        if (leafTriangleHit(ray, triangles[j], hit, coords)) return true;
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
