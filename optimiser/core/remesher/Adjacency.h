#pragma once
// The weighted vertex graph of the finest hierarchy level, built from the
// input: the edge graph of a triangle mesh (uniform or cotangent weights,
// from its directed edges) or the symmetrised k-nearest graph of a point
// cloud, for which the normals are estimated first.

#include "remesher/Bvh.h"
#include "remesher/MeshStats.h"

namespace instantMeshes {

// Links of every manifold vertex's fan, weight 1, ivar 0. n = V2E.size().
AdjacencyMatrix generate_adjacency_matrix_uniform(const MatrixXu& F, const VectorXu& V2E,
                                                  const VectorXu& E2E, const VectorXb& nonManifold,
                                                  const ProgressCallback& progress = {});

// The same graph with cotangent weights; V has as many columns as V2E entries.
AdjacencyMatrix generate_adjacency_matrix_cotan(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E,
                                                const VectorXu& E2E, const VectorXb& nonManifold,
                                                const ProgressCallback& progress = {});

// Symmetrised graph of the knn nearest neighbours (normal within 30 degrees)
// found through `bvh`, built over exactly these points. Clusters of fewer
// than 1 % of the points are discarded: their positions become 1e6 and their
// lists stay empty. Sets stats.meanEdgeLength and stats.surfaceArea. With
// `deterministic` every list is sorted by id, so the link order does not
// depend on the schedule.
AdjacencyMatrix generate_adjacency_matrix_pointcloud(MatrixXf& V, const MatrixXf& N, const BVH* bvh,
                                                     MeshStats& stats, uint32_t knn,
                                                     bool deterministic = false,
                                                     const ProgressCallback& progress = {});

// Unit normals of a point cloud. `bvh` is constructed over V (no faces) and
// not yet built; it is built here over placeholder normals (0, 0, 1), which
// N receives first, and refitted to the estimated normals at the end. Each
// normal is the smallest-eigenvalue direction of the covariance of the point
// and its knn nearest others ((1, 0, 0) with fewer than 3), oriented
// consistently by a breadth-first walk over the k-nearest graph seeded at each
// component's point farthest from stats.centroid. Independent of the thread
// count.
void estimate_pointcloud_normals(const MatrixXf& V, MatrixXf& N, BVH& bvh, const MeshStats& stats,
                                 uint32_t knn, const ProgressCallback& progress = {});

} // namespace instantMeshes
