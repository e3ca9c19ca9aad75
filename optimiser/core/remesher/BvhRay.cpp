// Ray queries of the BVH: the slab test of a node box, the triangle test
// without tolerance, the disk test of a point, and the walks for the nearest
// and for any hit.

#include "remesher/Bvh.h"
#include "remesher/BvhNodeStack.h"

namespace instantMeshes {
namespace {

bool rayHitsBox(const Ray& ray, const AABB& box) {
  float nearT = -std::numeric_limits<float>::infinity();
  float farT = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    const float o = ray.origin[i], d = ray.direction[i];
    if (d == 0.0f) {
      if (o < box.min[i] || o > box.max[i]) return false;
      continue;
    }
    // Divisions rather than a reciprocal, so that the box test never rejects
    // a box whose triangle the exact test would hit.
    const float t1 = (box.min[i] - o) / d, t2 = (box.max[i] - o) / d;
    nearT = std::max(nearT, std::min(t1, t2));
    farT = std::min(farT, std::max(t1, t2));
    if (!(farT >= nearT)) return false;
  }
  return farT >= ray.tMin && nearT <= ray.tMax;
}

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
  NodeStack stack;
  uint32_t idx = 0;
  for (;;) {
    const BVHTreeNode& nd = nodes_[idx];
    if (rayHitsBox(ray, nd.box)) {
      if (!nd.isLeaf()) {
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
