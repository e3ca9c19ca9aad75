#include "remesher/DirectedEdges.h"
#include "remesher/MeshStats.h"
#include "remesher/Subdivide.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>

using namespace instantMeshes;

namespace {

struct Dedge {
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
};

// The tables after subdivision describe the mesh as build_dedge would.
void expectConsistent(const MatrixXu& F, const MatrixXf& V, const Dedge& d) {
  Dedge fresh;
  build_dedge(F, V, fresh.V2E, fresh.E2E, fresh.boundary, fresh.nonManifold);
  EXPECT_EQ(d.E2E, fresh.E2E);
  EXPECT_EQ(d.boundary, fresh.boundary);
  for (Eigen::Index v = 0; v < V.cols(); ++v)
    if (d.V2E[v] != INVALID) EXPECT_EQ(F(d.V2E[v] % 3, d.V2E[v] / 3), uint32_t(v));
}

} // namespace

TEST(Subdivide, SplitsOnlyLongEdges) {
  MatrixXu F(3, 1);
  F << 0, 1, 2;
  MatrixXf V(3, 3);
  V << 0, 1, 0.5f, 0, 0, 0.1f, 0, 0, 0;
  Dedge d;
  build_dedge(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold);
  int calls = 0;
  subdivide(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold, 0.9f, true,
            [&](const std::string& text, float) { calls += text == "Subdividing mesh"; });
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(V.cols(), 4);
  ASSERT_EQ(F.cols(), 2);
  EXPECT_EQ(Vector3f(V.col(3)), Vector3f(0.5f, 0, 0));
  EXPECT_TRUE(d.boundary[3]);
  expectConsistent(F, V, d);

  // Exactly the maximum length is not split.
  MatrixXu G(3, 1);
  G << 0, 1, 2;
  MatrixXf W(3, 3);
  W << 0, 1, 0.5f, 0, 0, 0.5f, 0, 0, 0;
  build_dedge(G, W, d.V2E, d.E2E, d.boundary, d.nonManifold);
  subdivide(G, W, d.V2E, d.E2E, d.boundary, d.nonManifold, 1.0f, false);
  EXPECT_EQ(W.cols(), 3);
}

TEST(Subdivide, InteriorEdgeAndWholeMeshes) {
  MatrixXu F(3, 2);
  F << 0, 2, 1, 1, 2, 3;
  MatrixXf V(3, 4);
  V << 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0;
  Dedge d;
  build_dedge(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold);
  subdivide(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold, 1.2f, true);
  EXPECT_EQ(F.cols(), 4);
  EXPECT_EQ(V.cols(), 5);
  EXPECT_FALSE(d.boundary[4]);
  expectConsistent(F, V, d);

  for (remesher_test::Mesh m : {remesher_test::sphere(8, 10), remesher_test::torus(10, 8), remesher_test::grid(5)}) {
    const double area = compute_mesh_stats(m.F, m.V).surfaceArea;
    build_dedge(m.F, m.V, d.V2E, d.E2E, d.boundary, d.nonManifold);
    subdivide(m.F, m.V, d.V2E, d.E2E, d.boundary, d.nonManifold, 0.2f, true);
    const MeshStats after = compute_mesh_stats(m.F, m.V);
    EXPECT_LE(after.maxEdgeLength, 0.2 + 1e-6);
    EXPECT_NEAR(after.surfaceArea, area, 1e-4 * area);
    expectConsistent(m.F, m.V, d);
  }
}

TEST(Subdivide, NonManifoldEdgesAreNotQueued) {
  MatrixXu F(3, 3);
  F << 0, 1, 1, 1, 0, 0, 2, 3, 4;
  MatrixXf V(3, 5);
  V << 0, 5, 0, 0, 5, 0, 0, 1, -1, 2, 0, 0, 0, 1, 1;
  Dedge d;
  build_dedge(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold);
  ASSERT_TRUE(d.nonManifold[0] && d.nonManifold[1]);
  subdivide(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold, 1.0f, true);
  // The long shared edge 0-1 stays; edges away from it are split.
  bool kept = false;
  for (Eigen::Index f = 0; f < F.cols(); ++f)
    for (int k = 0; k < 3; ++k) kept |= F(k, f) == 0 && F((k + 1) % 3, f) == 1;
  EXPECT_TRUE(kept);
}
