/*
 * Generates test surfaces from formulas and turns them into level 0 of a hierarchy. The mesh
 * generators place vertices in a regular order, so triangle corners follow from index arithmetic;
 * they run counter-clockwise seen from outside, or from +z for the flat grid. Random offsets come
 * from a generator seeded anew on each call, so equal arguments repeat the same surface. The two
 * fill functions append to the hierarchy's lists, which must be empty for the result to be level
 * 0.
 */
#include "TestMeshes.h"

#include <cmath>
#include <random>

namespace remesher_test {

// Vertex 0 is the north pole, then come the rings from top to bottom, then the south pole:
// sphere(14, 20) has 2 + 13 * 20 = 262 vertices and 520 triangles. Needs rings >= 2, as both pole
// fans use a ring between the poles.
Mesh sphere(uint32_t rings, uint32_t segments) {
  Mesh m;
  const uint32_t nv = 2 + (rings - 1) * segments;
  m.V.resize(3, nv);
  m.V.col(0) = Eigen::Vector3f(0, 0, 1);
  for (uint32_t r = 1; r < rings; ++r) {
    const float theta = float(M_PI) * float(r) / float(rings);
    for (uint32_t s = 0; s < segments; ++s) {
      const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
      m.V.col(1 + (r - 1) * segments + s) =
          Eigen::Vector3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    }
  }
  m.V.col(nv - 1) = Eigen::Vector3f(0, 0, -1);
  std::vector<Eigen::Vector3i> faces;
  // The modulo closes the seam: with 20 segments idx(1, 20) equals idx(1, 0) = 1.
  auto idx = [&](uint32_t r, uint32_t s) { return int(1 + (r - 1) * segments + (s % segments)); };
  for (uint32_t s = 0; s < segments; ++s) faces.emplace_back(0, idx(1, s), idx(1, s + 1));
  for (uint32_t r = 1; r + 1 < rings; ++r)
    for (uint32_t s = 0; s < segments; ++s) {
      faces.emplace_back(idx(r, s), idx(r + 1, s), idx(r + 1, s + 1));
      faces.emplace_back(idx(r, s), idx(r + 1, s + 1), idx(r, s + 1));
    }
  // Ring corners are swapped against the north fan, which keeps the winding outward at the south
  // pole.
  for (uint32_t s = 0; s < segments; ++s) faces.emplace_back(int(nv - 1), idx(rings - 1, s + 1), idx(rings - 1, s));
  m.F.resize(3, faces.size());
  for (size_t f = 0; f < faces.size(); ++f) m.F.col(f) = faces[f].cast<uint32_t>();
  return m;
}

Mesh torus(uint32_t rings, uint32_t segments, float R, float r) {
  Mesh m;
  m.V.resize(3, rings * segments);
  for (uint32_t i = 0; i < rings; ++i)
    for (uint32_t j = 0; j < segments; ++j) {
      const float u = 2.0f * float(M_PI) * float(i) / float(rings);
      const float v = 2.0f * float(M_PI) * float(j) / float(segments);
      m.V.col(i * segments + j) = Eigen::Vector3f((R + r * std::cos(v)) * std::cos(u),
                                                  (R + r * std::cos(v)) * std::sin(u), r * std::sin(v));
    }
  m.F.resize(3, 2 * rings * segments);
  uint32_t f = 0;
  // Wraps both ways, so for torus(40, 22) id(40, 22) is 0 and no edge stays open.
  auto id = [&](uint32_t i, uint32_t j) { return (i % rings) * segments + (j % segments); };
  for (uint32_t i = 0; i < rings; ++i)
    for (uint32_t j = 0; j < segments; ++j) {
      m.F.col(f++) << id(i, j), id(i + 1, j), id(i + 1, j + 1);
      m.F.col(f++) << id(i, j), id(i + 1, j + 1), id(i, j + 1);
    }
  return m;
}

Mesh grid(uint32_t n) {
  Mesh m;
  m.V.resize(3, n * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) m.V.col(y * n + x) = Eigen::Vector3f(float(x), float(y), 0.0f);
  m.F.resize(3, 2 * (n - 1) * (n - 1));
  uint32_t f = 0;
  for (uint32_t y = 0; y + 1 < n; ++y)
    for (uint32_t x = 0; x + 1 < n; ++x) {
      // Both triangles share the diagonal from a to a + n + 1; with n = 12 the first cell gives 0,
      // 1, 13 and 0, 13, 12.
      const uint32_t a = y * n + x;
      m.F.col(f++) << a, a + 1, a + n + 1;
      m.F.col(f++) << a, a + n + 1, a + n;
    }
  return m;
}

// Each coordinate is drawn separately, so a vertex can move by up to amount times the square root
// of 3.
void addNoise(Mesh& mesh, float amount, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (Eigen::Index i = 0; i < mesh.V.cols(); ++i)
    mesh.V.col(i) += amount * Eigen::Vector3f(d(rng), d(rng), d(rng));
}

MatrixXf spherePoints(uint32_t n, float jitter, uint32_t seed) {
  MatrixXf P(3, n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (uint32_t i = 0; i < n; ++i) {
    // Equal steps in z cut the sphere into bands of equal area; the half step keeps points off the
    // poles: n = 4 gives 0.75, 0.25, -0.25, -0.75.
    const double z = 1.0 - 2.0 * (double(i) + 0.5) / double(n);
    const double rad = std::sqrt(1.0 - z * z);
    const double t = golden * double(i);
    P.col(i) = Eigen::Vector3f(float(rad * std::cos(t)), float(rad * std::sin(t)), float(z));
    // Jittered points are not projected back, so they leave the unit sphere.
    if (jitter > 0.0f) P.col(i) += jitter * Eigen::Vector3f(d(rng), d(rng), d(rng));
  }
  return P;
}

} // namespace remesher_test

#include "remesher/Adjacency.h"
#include "remesher/DirectedEdges.h"
#include "remesher/Hierarchy.h"
#include "remesher/MeshStats.h"
#include "remesher/Normals.h"

namespace remesher_test {

using namespace instantMeshes;

void fillLevel0(MultiResolutionHierarchy& h, const Mesh& mesh, float scale) {
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  // Must come first: the normals, areas and adjacency below all take its edge tables and
  // non-manifold flags.
  build_dedge(mesh.F, mesh.V, V2E, E2E, boundary, nonManifold);
  MatrixXf N;
  generate_smooth_normals(mesh.F, mesh.V, V2E, E2E, nonManifold, N);
  VectorXf A;
  compute_dual_vertex_areas(mesh.F, mesh.V, V2E, E2E, nonManifold, A);
  h.adj.push_back(generate_adjacency_matrix_uniform(mesh.F, V2E, E2E, nonManifold));
  h.F = mesh.F;
  h.E2E = E2E;
  h.V.push_back(mesh.V);
  h.N.push_back(N);
  h.A.push_back(A);
  h.scale = scale;
}

void fillLevel0Points(MultiResolutionHierarchy& h, const MatrixXf& points, float scale, uint32_t knn) {
  MatrixXf V = points;
  MatrixXu F;
  MeshStats stats = compute_mesh_stats(F, V, true);
  MatrixXf N;
  // The BVH gets the addresses of these locals while N is still empty, so they must outlive it;
  // normals are estimated before the adjacency that takes them.
  BVH bvh(&F, &V, &N, stats.bounds);
  estimate_pointcloud_normals(V, N, bvh, stats, knn);
  h.adj.push_back(generate_adjacency_matrix_pointcloud(V, N, &bvh, stats, knn, true));
  h.V.push_back(V);
  h.N.push_back(N);
  // Without faces there are no dual areas, so every point gets an equal share of the total.
  h.A.push_back(VectorXf::Constant(V.cols(), float(stats.surfaceArea / double(V.cols()))));
  h.scale = scale;
}

} // namespace remesher_test
