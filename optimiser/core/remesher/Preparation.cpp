/*
 * Turns a raw mesh or point cloud into a hierarchy ready to solve. prepareRemesh drives it: input
 * without faces goes through preparePointsLevel0, while a mesh is subdivided where its edges are
 * too long and then goes through prepareMeshLevel0. Both replace the hierarchy's level 0, which
 * has to be in place before build runs. Boundary constraints come last, because they are written
 * to level 0 of the built hierarchy and propagated from there.
 */
#include "remesher/Preparation.h"

#include "remesher/Adjacency.h"
#include "remesher/Bvh.h"
#include "remesher/DirectedEdges.h"
#include "remesher/Hierarchy.h"
#include "remesher/Normals.h"
#include "remesher/Subdivide.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>

namespace instantMeshes {

namespace {
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
// Zero, negative, infinite and NaN scales raise only when the caller set refuseBadScale; otherwise
// they pass on unchanged.
void checkScale(float scale, const PrepareOptions& options) {
  if (options.refuseBadScale && !(std::isfinite(scale) && scale > 0.0f))
    throw std::runtime_error("Remesh target edge length is not a positive finite number!");
}

} // namespace

// A positive scale option wins over both targets, and a positive face target wins over a vertex
// target. Without a positive target the scale comes back as it was given.
float targetScale(const MeshStats& stats, uint32_t vertices, const PrepareOptions& options) {
  float scale = options.scale;
  int faceCount = options.faceCount, vertexCount = options.vertexCount;
  if (scale < 0 && faceCount < 0 && vertexCount < 0) vertexCount = int(vertices / 16);
  if (scale <= 0 && (faceCount > 0 || vertexCount > 0)) {
    // A quad mesh has about as many faces as vertices, a triangle mesh about twice as many, hence
    // the doubled count. An area of 100 shared by 10000 quads gives sqrt(0.01) = 0.1. An
    // equilateral triangle of area a has edge 2 * sqrt(a / sqrt(3)), and 0.57735026 is 1 /
    // sqrt(3), so a = 0.01 gives about 0.152.
    const float area = faceCount > 0
                           ? float(stats.surfaceArea / double(faceCount))
                           : float(stats.surfaceArea / double(options.posy == 4 ? vertexCount : 2 * vertexCount));
    scale = options.posy == 4 ? std::sqrt(area) : 2.0f * std::sqrt(area * 0.57735026f);
  }
  return scale;
}

void prepareMeshLevel0(MultiResolutionHierarchy& h, MatrixXu F, MatrixXf V, float scale, float creaseAngle,
                       std::set<uint32_t>* creaseSet) {
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  build_dedge(F, V, V2E, E2E, boundary, nonManifold);
  AdjacencyMatrix adj = generate_adjacency_matrix_uniform(F, V2E, E2E, nonManifold);
  MatrixXf N;
  if (creaseAngle >= 0) {
    std::set<uint32_t> creases;
    generate_crease_normals(F, V, V2E, E2E, boundary, nonManifold, creaseAngle, N, creases);
    if (creaseSet) *creaseSet = std::move(creases);
  } else {
    generate_smooth_normals(F, V, V2E, E2E, nonManifold, N);
  }
  VectorXf A;
  compute_dual_vertex_areas(F, V, V2E, E2E, nonManifold, A);
  // F and V are moved from only after the last call that reads them.
  h.adj.clear();
  h.adj.push_back(std::move(adj));
  h.F = std::move(F);
  h.E2E = std::move(E2E);
  h.V.clear();
  h.V.push_back(std::move(V));
  h.N.clear();
  h.N.push_back(std::move(N));
  h.A.clear();
  h.A.push_back(std::move(A));
  h.scale = scale;
}

std::unique_ptr<BVH> preparePointsLevel0(MultiResolutionHierarchy& h, MatrixXf V, MeshStats& stats, uint32_t knn,
                                         bool deterministic) {
  h.F.resize(3, 0);
  MatrixXf N;
  // The BVH is given the addresses of the locals V and N, so it must be pointed at h's matrices
  // before this function returns.
  auto bvh = std::make_unique<BVH>(&h.F, &V, &N, stats.bounds);
  estimate_pointcloud_normals(V, N, *bvh, stats, knn);
  AdjacencyMatrix adj = generate_adjacency_matrix_pointcloud(V, N, bvh.get(), stats, knn, deterministic);
  const Eigen::Index n = V.cols();
  h.adj.clear();
  h.adj.push_back(std::move(adj));
  h.E2E.resize(0);
  h.V.clear();
  h.V.push_back(std::move(V));
  h.N.clear();
  h.N.push_back(std::move(N));
  h.A.clear();
  h.A.push_back(VectorXf::Ones(n));
  bvh->setPositionMatrix(&h.V[0]);
  bvh->setNormalMatrix(&h.N[0]);
  return bvh;
}

Prepared prepareRemesh(MultiResolutionHierarchy& h, MatrixXu F, MatrixXf V, const PrepareOptions& options) {
  Prepared result;
  const auto start = std::chrono::steady_clock::now();
  result.stats = compute_mesh_stats(F, V, options.deterministic);
  const bool cloud = F.size() == 0;
  if (cloud) {
    result.bvh = preparePointsLevel0(h, std::move(V), result.stats, options.knn, options.deterministic);
    // The scale can be derived only now, because preparePointsLevel0 fills in the surface area it
    // divides. V has been moved from, so the point count comes from h.
    result.scale = targetScale(result.stats, uint32_t(h.V[0].cols()), options);
    checkScale(result.scale, options);
    h.scale = result.scale;
  } else {
    result.scale = targetScale(result.stats, uint32_t(V.cols()), options);
    checkScale(result.scale, options);
    const MeshStats& s = result.stats;
    if (2 * s.maxEdgeLength > result.scale || s.maxEdgeLength > 2 * s.meanEdgeLength) {
      VectorXu V2E, E2E;
      VectorXb boundary, nonManifold;
      build_dedge(F, V, V2E, E2E, boundary, nonManifold);
      // With scale 0.1, mean edge 0.03 and longest edge 0.08, the test holds as 0.16 > 0.1, and
      // the limit becomes min(0.06, 0.05) = 0.05. The directed edges built here serve the
      // subdivision; prepareMeshLevel0 builds its own from the resulting mesh.
      const float maxLength = std::min(2.0f * float(s.meanEdgeLength), result.scale / 2.0f);
      subdivide(F, V, V2E, E2E, boundary, nonManifold, maxLength, options.deterministic);
      result.subdivided = true;
    }
    result.triangles = uint32_t(F.cols());
    prepareMeshLevel0(h, std::move(F), std::move(V), result.scale, options.creaseAngle, &result.creases);
  }
  result.preparationSeconds = secondsSince(start);

  const auto buildStart = std::chrono::steady_clock::now();
  h.build(options.deterministic);
  result.buildSeconds = secondsSince(buildStart);
  if (result.bvh) {
    // The build added levels, so level 0 may have moved.
    result.bvh->setPositionMatrix(&h.V[0]);
    result.bvh->setNormalMatrix(&h.N[0]);
  }
  h.resetSolution();

  if (!cloud && options.alignToBoundaries) {
    h.clearConstraints();
    const MatrixXf& V0 = h.V[0];
    for (uint32_t e = 0; e < uint32_t(h.E2E.size()); ++e) {
      if (h.E2E[e] != INVALID) continue;
      // Edge e runs from corner e % 3 of face e / 3 to the next corner: e = 8 is face 2, from
      // corner 2 back to corner 0.
      const uint32_t f = e / 3, i0 = h.F(e % 3, f), i1 = h.F((e + 1) % 3, f);
      Vector3f d = V0.col(i1) - V0.col(i0);
      // A zero-length edge has no direction to align to.
      if (d.squaredNorm() <= 0) continue;
      d.normalize();
      h.CO[0].col(i0) = V0.col(i0);
      h.CO[0].col(i1) = V0.col(i1);
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      h.CQ[0].col(i0) = d;
      // A vertex shared by several boundary edges is written once for each, and the direction of
      // the highest-numbered edge stays.
      h.CQ[0].col(i1) = d;
      #pragma GCC diagnostic pop
      h.COw[0][i0] = h.COw[0][i1] = h.CQw[0][i0] = h.CQw[0][i1] = 1.0f;
    }
    h.propagateConstraints(options.rosy, options.posy);
  }
  return result;
}

} // namespace instantMeshes
