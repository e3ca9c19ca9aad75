#pragma once
// The remesher's bounding-volume hierarchy over the triangles of a mesh
// (triangle mode) or the points of a point set (point mode, each point a disk
// of radius diskRadius about its normal). One flat array of nodes in
// depth-first order: the first child of inner node i is node i + 1, its
// second child node `link`. Answers proximity queries (nearest, within a
// radius, k nearest, k nearest with a compatible normal); queries are
// read-only and may run on many threads at once.

#include "remesher/Common.h"
#include "remesher/HugePageAllocator.h"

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
  // The k nearest of the points points.col(i) for i in [begin, end), each
  // searched from `radius`: with the normal normals->col(i) as the query
  // with a normal does, or without a normal test when `normals` is null.
  // Query i's list holds the candidates findKNearest gives, in an order of
  // its own that depends only on the hierarchy and the query: it is left in
  // lists[(i - begin) * k, (i - begin) * k + sizes[i - begin]) and its radius,
  // findKNearest's, in radii[i - begin]. Queries are walked two at once, a
  // step of each in turn, every walk fetching ahead the block it reads next,
  // so that the memory waits of independent queries overlap. A range beyond
  // the columns of `points` or of `normals` raises std::invalid_argument.
  void findKNearestBatch(const MatrixXf& points, const MatrixXf* normals, uint32_t begin, uint32_t end,
                         uint32_t k, float radius, std::pair<float, uint32_t>* lists, uint32_t* sizes,
                         float* radii, float angleDegrees = 90.0f, bool includeSelf = false) const;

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
  // Triangle mode: the build also copies the triangles in leaf order for
  // the ray walks; they read the copy while both matrices stay the ones it
  // was taken from, and the matrices once either is re-pointed. Positions
  // changed in place after the build are not seen, as by the boxes.
  // Point mode: positions and normals are also copied in leaf order for the
  // proximity walks; build, both setters and refitBoundingBoxes (for its
  // subtree) take the copy afresh, so values changed in place need one of
  // them, as the boxes do.
  void setPositionMatrix(const MatrixXf* V);
  void setNormalMatrix(const MatrixXf* N);

  float diskRadius = 0.0f;

private:
  friend struct BVHBuildTask;
  void copyLeafPoints();
  // copyIsFresh: the leaf-order copy was just taken from the matrices, so
  // the refit reads the points there.
  void refitBoundingBoxes(uint32_t node, bool copyIsFresh);
  template <typename Visit>
  bool walkRay(Ray& ray, Visit&& visit) const;

  // Triangle mode keeps the tree two levels to a block: a block for every
  // inner node at an even depth (the root's at 0), holding the boxes of the
  // node's children and grandchildren, so that a ray walk tests them from
  // three cache lines and reads no node of the tree. Blocks are numbered in
  // node order; the root's box is the root node's.
  struct alignas(64) RayBlock {
    float childBox[3][4]; // per axis: minimum of child 0, of child 1, maximum of child 0, of child 1
    float grandLo[3][4];  // per axis, the minima of the grandchildren: children 0 and 1 of child 0, of child 1
    float grandHi[3][4];  // their maxima
    uint32_t childRef[2]; // leaf child: its first position in primIndices_
    uint32_t childHeader[2];
    uint32_t grandRef[4]; // inner grandchild: its block; leaf: its first position in primIndices_
    uint32_t grandHeader[4]; // 0 (and no box) under a leaf child
  };
  // The blocks, and the copy of the triangles in leaf order.
  void makeRayBlocks();
  void copyLeafTriangles();
  // Built in triangle mode: the blocks, or a single leaf that needs none.
  bool hasRayBlocks() const { return !rayBlocks_.empty() || nodes_[0].isLeaf(); }
  // The leaf-order triangles, while the matrices they were copied from are
  // the ones pointed at.
  struct LeafTriangle {
    float corner[9]; // p0, p1, p2
    uint32_t prim;   // the face
  };
  const LeafTriangle* leafTriangles() const {
    return leafTriangles_.empty() || copiedFaces_ != faceMatrix_ || copiedPositions_ != positionMatrix_
               ? nullptr
               : leafTriangles_.data();
  }
  // visitLeaf(first, count) tests a leaf's run of primIndices_ and returns
  // true to end the walk at once.
  template <typename VisitLeaf>
  bool walkRayBlocks(Ray& ray, VisitLeaf&& visitLeaf) const;
  template <typename Visit>
  void walkNearestFirst(const Vector3f& p, float& R, Visit&& visit) const;

  // Point mode keeps, for every inner node, the boxes of both its children
  // in one block, four boxes in lanes: 0 and 1 the disk boxes of the first
  // and the second child (they order the walk), 2 and 3 the bounds of their
  // points (they prune it: every point of a node lies in them, so a node
  // pruned by them would offer nothing). A walk reads one block per inner
  // node and never the nodes of its leaves; blocks are numbered in node
  // order. The bounds of the root's points are kept apart.
  struct alignas(64) PointBlock {
    float lo[3][4];      // per axis, the boxes' minima in lanes
    float hi[3][4];      // per axis, the boxes' maxima in lanes
    uint32_t child[2];   // inner child: its block; leaf child: its first position in primIndices_
    uint32_t header[2];  // the child's header
  };
  void makePointBlocks();
  void setBlockLanes(PointBlock& block, int slot, uint32_t child, const AABB& pointBox);
  AABB pointBoxOfBlock(uint32_t block) const;
  uint32_t blockOfNode(uint32_t node) const;
  template <typename Visit>
  void walkBlocksNearestFirst(const Vector3f& p, float& R, Visit& visit) const;
  // The subtree of an inner node, given by its block.
  template <typename Visit>
  void walkBlocksFrom(uint32_t block, const Vector3f& p, float& R, Visit& visit) const;
  // Point mode: per point, the distance to its nearest other point, -1 for
  // none.
  std::vector<float> nearestOtherDistances() const;
  template <typename Visit>
  void walkNodesNearestFirst(const Vector3f& p, float& R, Visit& visit) const;
  template <typename Visit>
  void visitLeaf(uint32_t first, uint32_t count, const Vector3f& p, Visit& visit) const;

  std::vector<BVHTreeNode> nodes_;
  std::vector<PointBlock, HugePageAllocator<PointBlock>> blocks_;
  std::vector<RayBlock, HugePageAllocator<RayBlock>> rayBlocks_;
  // Triangle mode: primIndices_'s triangles in the same order, each with
  // its corners, taken at the build from these matrices.
  std::vector<LeafTriangle, HugePageAllocator<LeafTriangle>> leafTriangles_;
  const MatrixXu* copiedFaces_ = nullptr;
  const MatrixXf* copiedPositions_ = nullptr;
  AABB rootPointBox_;
  bool blockWalk_ = false; // point mode, built: the walks read blocks_
  // Point mode: primIndices_'s points in the same order, each as position
  // and normal (six floats).
  std::vector<float, HugePageAllocator<float>> leafPoints_;
  std::vector<uint32_t> primIndices_;
  // Point mode: each point's position in primIndices_.
  std::vector<uint32_t> leafPosition_;
  const MatrixXu* faceMatrix_;
  const MatrixXf* positionMatrix_;
  const MatrixXf* normalMatrix_;
  ProgressCallback progress_;
};

} // namespace instantMeshes
