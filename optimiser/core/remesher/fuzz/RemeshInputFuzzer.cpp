// Arbitrary triangle lists (any indices, repeated and degenerate corners,
// non-manifold fans) through the mesh preparation: directed edges,
// subdivision, adjacency, normals, dual areas and one coarsening level. Bad
// indices must end in the out-of-bounds error, everything else must run.
#include "remesher/Adjacency.h"
#include "remesher/DirectedEdges.h"
#include "remesher/Downsample.h"
#include "remesher/MeshStats.h"
#include "remesher/Normals.h"
#include "remesher/Subdivide.h"

#include <set>
#include <stdexcept>

using namespace instantMeshes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t vertices = data[0] % 32 + 1;
  const size_t faces = std::min<size_t>((size - 1) / 3, 64);
  MatrixXu F(3, Eigen::Index(faces));
  for (size_t f = 0; f < faces; ++f)
    for (int c = 0; c < 3; ++c) F(c, Eigen::Index(f)) = data[1 + 3 * f + size_t(c)] % 40; // some out of range
  MatrixXf V(3, vertices);
  for (uint32_t i = 0; i < vertices; ++i)
    V.col(i) = Vector3f(float(i % 5), float((i * 7) % 3), float((i * 13) % 4)) * 0.5f;
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  try {
    build_dedge(F, V, V2E, E2E, boundary, nonManifold);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (Eigen::Index e = 0; e < E2E.size(); ++e)
    if (E2E[e] != INVALID && E2E[E2E[e]] != uint32_t(e)) __builtin_trap();
  subdivide(F, V, V2E, E2E, boundary, nonManifold, 0.7f, true);
  build_dedge(F, V, V2E, E2E, boundary, nonManifold);
  MatrixXf N;
  generate_smooth_normals(F, V, V2E, E2E, nonManifold, N);
  std::set<uint32_t> creases;
  generate_crease_normals(F, V, V2E, E2E, boundary, nonManifold, 20.0f, N, creases);
  VectorXf A;
  compute_dual_vertex_areas(F, V, V2E, E2E, nonManifold, A);
  const AdjacencyMatrix adj = generate_adjacency_matrix_uniform(F, V2E, E2E, nonManifold);
  const AdjacencyMatrix cot = generate_adjacency_matrix_cotan(F, V, V2E, E2E, nonManifold);
  MatrixXf Vp, Np;
  VectorXf Ap;
  MatrixXu up;
  VectorXu low;
  const AdjacencyMatrix coarse = downsample_graph(adj, V, N, A, Vp, Np, Ap, up, low, true);
  (void)cot;
  (void)coarse;
  return 0;
}
