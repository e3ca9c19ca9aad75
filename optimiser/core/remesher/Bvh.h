#pragma once
// The remesher's bounding-volume hierarchy over the triangles of a mesh
// (triangle mode) or the points of a point set (point mode, each point a disk
// of radius diskRadius about its normal). One flat array of nodes in
// depth-first order: the first child of inner node i is node i + 1, its
// second child node `link`. Answers proximity queries (nearest, within a
// radius, k nearest, k nearest with a compatible normal); queries are
// read-only and may run on many threads at once.

#include "remesher/Common.h"

#include <utility>
#include <vector>

namespace instantMeshes {

struct BVHTreeNode {
  uint32_t header = 0; // bit 0: leaf; leaf: count * 2 + 1; inner: 0
  uint32_t link = 0;   // leaf: first position in primIndices; inner: second child
  AABB box;

  bool isLeaf() const { return header & 1u; }
  bool isVacant() const { return header == 0 && link == 0; }
  uint32_t primCount() const { return header >> 1; }
};

// A ray origin + t * direction, counted for t in [tMin, tMax].
struct Ray {
  Vector3f origin = Vector3f::Zero();
  Vector3f direction = Vector3f::Zero();
  float tMin = 0.0f;
  float tMax = std::numeric_limits<float>::infinity();

  Ray() = default;
  Ray(const Vector3f& o, const Vector3f& d, float lo, float hi) : origin(o), direction(d), tMin(lo), tMax(hi) {}
  Vector3f operator()(float t) const { return origin + t * direction; }
};

class BVH {
public:
  // The matrices are not owned and must outlive the hierarchy. `box` must
  // enclose every primitive. More than 2^31 - 1 primitives raise
  // std::length_error (2n nodes must be numbered in 32 bits).
  BVH(const MatrixXu* F, const MatrixXf* V, const MatrixXf* N, const AABB& box);
  BVH(const BVH&) = delete;
  BVH& operator=(const BVH&) = delete;

  void build(const ProgressCallback& progress = {});

  // (estimated surface-area cost, node count) of the subtree of `node`.
  std::pair<float, uint32_t> statistics(uint32_t node = 0) const;
  // Point mode: recompute the disk boxes of the subtree of `node`.
  void refitBoundingBoxes(uint32_t node = 0);
  void printStatistics() const {}

  void findNearestWithRadius(const Vector3f& p, float radius, std::vector<uint32_t>& result,
                             bool includeSelf = false) const;
  uint32_t findNearest(const Vector3f& p, float& radius, bool includeSelf = false) const;
  void findKNearest(const Vector3f& p, uint32_t k, float& radius,
                    std::vector<std::pair<float, uint32_t>>& result, bool includeSelf = false) const;
  void findKNearest(const Vector3f& p, const Vector3f& n, uint32_t k, float& radius,
                    std::vector<std::pair<float, uint32_t>>& result, float angleDegrees = 90.0f,
                    bool includeSelf = false) const;

  // Nearest hit: triangle mode, the triangle with the smallest t in the
  // ray's range; point mode, the last disk accepted on the walk. On a miss t
  // is +infinity and `prim` is untouched; with no nodes nothing is written.
  bool rayIntersect(Ray ray, uint32_t& prim, float& t, std::pair<float, float>* uv = nullptr) const;
  // Any hit in the ray's range.
  bool rayIntersect(Ray ray) const;
  bool rayIntersectTri(const Ray& ray, uint32_t face, float& t, std::pair<float, float>& uv) const;
  // The disk of point `point`; t is written even on a miss, and the disk is
  // hit whatever t is.
  bool rayIntersectDisk(const Ray& ray, uint32_t point, float& t) const;

  bool isTriangleMode() const { return faceMatrix_->size() > 0; }
  uint32_t primitiveCount() const { return uint32_t(primIndices_.size()); }
  // Position of a primitive for proximity queries (centroid of a triangle).
  Vector3f primitivePosition(uint32_t prim) const;

  const std::vector<BVHTreeNode>& nodes() const { return nodes_; }
  const std::vector<uint32_t>& primIndices() const { return primIndices_; }
  const MatrixXu* faceMatrix() const { return faceMatrix_; }
  const MatrixXf* positionMatrix() const { return positionMatrix_; }
  const MatrixXf* normalMatrix() const { return normalMatrix_; }
  void setFaceMatrix(const MatrixXu* F) { faceMatrix_ = F; }
  // Point mode: positions and normals are also copied in leaf order for the
  // proximity walks; build, both setters and refitBoundingBoxes (for its
  // subtree) take the copy afresh, so values changed in place need one of
  // them, as the boxes do.
  void setPositionMatrix(const MatrixXf* V);
  void setNormalMatrix(const MatrixXf* N);

  float diskRadius = 0.0f;

private:
  friend struct BVHBuildTask;
  friend void buildSubtreeSerially(BVH&, uint32_t, uint32_t*, uint32_t*, uint32_t*);
  void copyLeafPoints();
  template <typename Visit>
  bool walkRay(Ray& ray, Visit&& visit) const;
  template <typename Visit>
  void walkNearestFirst(const Vector3f& p, float& R, Visit&& visit) const;

  // The box a proximity walk prunes a node by: in point mode the bounds of
  // the node's points themselves (kept from the build and refreshed by the
  // refit), much tighter than its disk box; in triangle mode its box. Point
  // mode keeps these bounds in pointBoxes_ together with a copy of the
  // node's header, link and disk box, so that a walk reads one cache line
  // per node.
  struct alignas(64) PointNode {
    AABB pointBox;
    uint32_t header;
    uint32_t link;
    AABB box;
  };
  static const AABB& proximityBoxOf(const BVHTreeNode& n) { return n.box; }
  static const AABB& proximityBoxOf(const PointNode& n) { return n.pointBox; }
  template <typename Node, typename Visit>
  void walkNearestFirstIn(const std::vector<Node>& nodes, const Vector3f& p, float& R, Visit& visit) const;

  std::vector<BVHTreeNode> nodes_;
  std::vector<PointNode> pointBoxes_;
  // Point mode: primIndices_'s points in the same order, each as position
  // and normal (six floats).
  std::vector<float> leafPoints_;
  std::vector<uint32_t> primIndices_;
  const MatrixXu* faceMatrix_;
  const MatrixXf* positionMatrix_;
  const MatrixXf* normalMatrix_;
  ProgressCallback progress_;
};

} // namespace instantMeshes
