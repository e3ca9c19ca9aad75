#pragma once
// Measurements of the remesher's input: the statistics record (box, centre,
// edge lengths, area) of a mesh or point cloud, and the barycentric dual
// area of every mesh vertex.

#include "remesher/Common.h"

namespace instantMeshes {

struct MeshStats {
  AABB bounds;
  Vector3f centroid = Vector3f::Zero();
  double meanEdgeLength = 0.0;
  double maxEdgeLength = 0.0;
  double surfaceArea = 0.0;
};

// F empty: point cloud (box and mean of the points, zeros in the doubles).
// With `deterministic` the reduction's split and join order is fixed.
MeshStats compute_mesh_stats(const MatrixXu& F, const MatrixXf& V, bool deterministic = false,
                             const ProgressCallback& progress = {});

// A[i] = area of the barycentric dual cell of vertex i, summed over its fan;
// 0 for isolated and non-manifold vertices.
void compute_dual_vertex_areas(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E,
                               const VectorXu& E2E, const VectorXb& nonManifold, VectorXf& A,
                               const ProgressCallback& progress = {});

} // namespace instantMeshes
