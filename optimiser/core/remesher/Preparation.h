#pragma once
// Preparation of a remesher input up to a hierarchy ready to solve, in the
// order the remesh driver runs it: statistics, target edge length from a face
// or vertex target, subdivision of overlong edges, directed edges, uniform
// adjacency, normals (crease or smooth) and dual areas for a mesh, or the
// BVH, estimated normals and k-nearest adjacency for a point cloud; then the
// hierarchy build, the random initial fields and the boundary constraints.
// The remesh driver runs it; the tests, the benchmarks and the field report
// call it as well.

#include "remesher/Bvh.h"
#include "remesher/Common.h"
#include "remesher/MeshStats.h"

#include <memory>
#include <set>

namespace instantMeshes {

class MultiResolutionHierarchy;

struct PrepareOptions {
  float scale = -1.0f;   // target edge length; 0 or less: derived
  int faceCount = 10000; // face target
  int vertexCount = -1;  // vertex target
  int posy = 4;
  int rosy = 4;
  float creaseAngle = -1.0f; // degrees; negative: smooth normals
  bool alignToBoundaries = false;
  uint32_t knn = 10;
  bool deterministic = true;
  // Raise std::runtime_error when the target edge length is not a positive
  // finite number (no positive target, a zero-area input, an infinite scale).
  bool refuseBadScale = false;
};

struct Prepared {
  MeshStats stats;
  float scale = 0.0f;
  bool subdivided = false;
  uint32_t triangles = 0; // after subdivision
  double preparationSeconds = 0, buildSeconds = 0;
  std::set<uint32_t> creases; // crease vertices of level 0 (crease normals only)
  // Point cloud: the hierarchy over the points, pointed at the hierarchy's
  // level-0 positions and normals.
  std::shared_ptr<BVH> bvh;
};

// The driver's target edge length from the statistics (its step 3).
float targetScale(const MeshStats& stats, uint32_t vertices, const PrepareOptions& options);

// Level 0 of a triangle mesh from F and V as they stand (no subdivision):
// directed edges, uniform adjacency, normals, dual areas; F, V and E2E are
// moved into `h`, whose scale is set.
void prepareMeshLevel0(MultiResolutionHierarchy& h, MatrixXu F, MatrixXf V, float scale,
                       float creaseAngle = -1.0f, std::set<uint32_t>* creases = nullptr);
// Level 0 of a point cloud: BVH, estimated normals, k-nearest adjacency, A = 1.
// Fills in the statistics' mean edge length and surface area.
// Returns the point-mode BVH, pointed at h's level-0 positions and normals.
std::unique_ptr<BVH> preparePointsLevel0(MultiResolutionHierarchy& h, MatrixXf V, MeshStats& stats,
                                         uint32_t knn, bool deterministic = true);

// The whole preparation of one input (F empty for a point cloud) into an
// empty `h`, ending with the hierarchy built, resetSolution called and, when
// asked for and the input has faces, its open boundaries constrained.
Prepared prepareRemesh(MultiResolutionHierarchy& h, MatrixXu F, MatrixXf V,
                       const PrepareOptions& options);

} // namespace instantMeshes
