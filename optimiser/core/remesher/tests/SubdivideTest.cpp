#include "remesher/DirectedEdges.h"
#include "remesher/MeshStats.h"
#include "remesher/Subdivide.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

using namespace instantMeshes;

namespace {

struct SubdivideDedge {
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
};

// The tables after subdivision describe the mesh as build_dedge would.
void expectConsistent(const MatrixXu& F, const MatrixXf& V, const SubdivideDedge& d) {
  SubdivideDedge fresh;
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
  SubdivideDedge d;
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
  SubdivideDedge d;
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

// The serial edge queue of the deterministic run hands out equal lengths in
// the order of the concurrent queue, so on one thread (where the parallel fill
// visits the edges in order too) both runs split the same edges in the same
// order. The torus has many edges of each length, the grid has boundary edges.
TEST(Subdivide, SerialQueueSplitsAsTheConcurrentQueueOnOneThread) {
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  const std::pair<remesher_test::Mesh, float> cases[] = {{remesher_test::torus(24, 12), 0.05f},
                                                          {remesher_test::grid(6), 0.07f}};
  for (const auto& [mesh, length] : cases) {
    MatrixXu F[2] = {mesh.F, mesh.F};
    MatrixXf V[2] = {mesh.V, mesh.V};
    SubdivideDedge d[2];
    for (int run = 0; run < 2; ++run) {
      build_dedge(F[run], V[run], d[run].V2E, d[run].E2E, d[run].boundary, d[run].nonManifold);
      subdivide(F[run], V[run], d[run].V2E, d[run].E2E, d[run].boundary, d[run].nonManifold, length, run == 0);
    }
    ASSERT_GT(F[0].cols(), 8 * mesh.F.cols());
    EXPECT_EQ(F[0], F[1]);
    EXPECT_EQ(V[0], V[1]);
    EXPECT_EQ(d[0].V2E, d[1].V2E);
    EXPECT_EQ(d[0].E2E, d[1].E2E);
    EXPECT_EQ(d[0].boundary, d[1].boundary);
  }
}

TEST(Subdivide, NonManifoldEdgesAreNotQueued) {
  MatrixXu F(3, 3);
  F << 0, 1, 1, 1, 0, 0, 2, 3, 4;
  MatrixXf V(3, 5);
  V << 0, 5, 0, 0, 5, 0, 0, 1, -1, 2, 0, 0, 0, 1, 1;
  SubdivideDedge d;
  build_dedge(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold);
  ASSERT_TRUE(d.nonManifold[0] && d.nonManifold[1]);
  subdivide(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold, 1.0f, true);
  // The long shared edge 0-1 stays; edges away from it are split.
  bool kept = false;
  for (Eigen::Index f = 0; f < F.cols(); ++f)
    for (int k = 0; k < 3; ++k) kept |= F(k, f) == 0 && F((k + 1) % 3, f) == 1;
  EXPECT_TRUE(kept);
}

TEST(Subdivide, SplitsStopBeforeIndicesReachInvalid) {
  // A mesh big enough to meet the limit takes tens of gigabytes, so the guard
  // subdivide runs before each split is checked at its exact edges: the new
  // vertex is number `vertices`, and the faces after the split give
  // directed edges up to 3 x faces - 1; INVALID itself must stay free.
  const uint64_t lastFaces = (uint64_t(INVALID) - 1) / 3; // 3 x 1431655764 = INVALID - 3
  struct Case {
    uint64_t vertices, faces;
    bool boundary, fits;
  };
  const Case cases[] = {
      {INVALID - 1ull, 10, false, true},         // vertex 0xFFFFFFFE is the last usable one
      {INVALID, 10, false, false},               // the next would be INVALID
      {uint64_t(INVALID) + 5, 10, true, false},  // already past it
      {10, lastFaces - 2, false, true},          // two new faces reach the last usable count
      {10, lastFaces - 1, false, false},         // one face more and edge 3 x faces = INVALID
      {10, lastFaces - 1, true, true},           // a boundary split adds only one face
      {10, lastFaces, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vertices << " vertices, " << c.faces << " faces, boundary " << c.boundary);
    if (c.fits) {
      EXPECT_NO_THROW(check_split_fits_indices(c.vertices, c.faces, c.boundary));
      continue;
    }
    try {
      check_split_fits_indices(c.vertices, c.faces, c.boundary);
      ADD_FAILURE() << "no error";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "Subdivision would exceed 32-bit indices");
    }
  }
}
