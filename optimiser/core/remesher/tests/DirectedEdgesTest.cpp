#include "remesher/DirectedEdges.h"

#include "MeshGenerators.h"
#include "geometry/Halfedges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

using namespace instantMeshes;

namespace {

struct Dedge {
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
};

Dedge dedgeOf(const MatrixXu& F, uint32_t vertices) {
  Dedge d;
  MatrixXf V = MatrixXf::Zero(3, vertices);
  build_dedge(F, V, d.V2E, d.E2E, d.boundary, d.nonManifold);
  return d;
}

MatrixXu faces(std::initializer_list<std::array<uint32_t, 3>> list) {
  MatrixXu F(3, list.size());
  uint32_t f = 0;
  for (const auto& t : list) F.col(f++) << t[0], t[1], t[2];
  return F;
}

} // namespace

TEST(DirectedEdges, TwoTrianglesShareOneEdge) {
  const Dedge d = dedgeOf(faces({{0, 1, 2}, {2, 1, 3}}), 4);
  const uint32_t expectedE2E[] = {INVALID, 3, INVALID, 1, INVALID, INVALID};
  for (int e = 0; e < 6; ++e) EXPECT_EQ(d.E2E[e], expectedE2E[e]) << e;
  const uint32_t expectedV2E[] = {0, 1, 3, 5};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(d.V2E[v], expectedV2E[v]) << v;
    EXPECT_TRUE(d.boundary[v]);
    EXPECT_FALSE(d.nonManifold[v]);
  }
}

TEST(DirectedEdges, ClosedTetrahedronAndIsolatedVertex) {
  const Dedge d = dedgeOf(faces({{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}}), 5);
  for (int e = 0; e < 12; ++e) {
    ASSERT_NE(d.E2E[e], INVALID);
    EXPECT_EQ(d.E2E[d.E2E[e]], uint32_t(e));
  }
  const MatrixXu F = faces({{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}});
  for (uint32_t v = 0; v < 4; ++v) {
    uint32_t smallest = INVALID;
    for (uint32_t e = 0; e < 12; ++e)
      if (F(e % 3, e / 3) == v) smallest = std::min(smallest, e);
    EXPECT_EQ(d.V2E[v], smallest);
    EXPECT_FALSE(d.boundary[v]);
  }
  EXPECT_EQ(d.V2E[4], INVALID);
  EXPECT_FALSE(d.boundary[4]);
}

TEST(DirectedEdges, NonManifoldAndDegenerateEdges) {
  // Edge 0-1 shared by three faces: both ends are non-manifold.
  const Dedge fan = dedgeOf(faces({{0, 1, 2}, {1, 0, 3}, {1, 0, 4}}), 5);
  EXPECT_TRUE(fan.nonManifold[0]);
  EXPECT_TRUE(fan.nonManifold[1]);
  EXPECT_EQ(fan.V2E[0], INVALID);
  EXPECT_EQ(fan.V2E[1], INVALID);
  // Two a->b edges and one b->a: nothing is paired and E2E stays symmetric.
  for (uint32_t e = 0; e < 9; ++e)
    if (fan.E2E[e] != INVALID) {
      EXPECT_EQ(fan.E2E[fan.E2E[e]], e);
    }
  EXPECT_EQ(fan.E2E[0], INVALID);

  // A face (4, 4, 5): its 4-to-4 edge joins no list and has no opposite.
  const Dedge degenerate = dedgeOf(faces({{4, 4, 5}}), 6);
  EXPECT_EQ(degenerate.E2E[0], INVALID);
  EXPECT_NE(degenerate.V2E[4], 0u);
}

TEST(DirectedEdges, PinchedVertexStartsFromItsLowestEdge) {
  // Two fans meet only at vertex 0 (not marked non-manifold): the turn starts
  // from its lowest-numbered outgoing edge, so the chosen fan is fixed.
  for (int run = 0; run < 20; ++run) {
    const Dedge d = dedgeOf(faces({{0, 1, 2}, {0, 3, 4}}), 5);
    EXPECT_FALSE(d.nonManifold[0]);
    EXPECT_TRUE(d.boundary[0]);
    EXPECT_EQ(d.V2E[0], 0u);
  }
}

TEST(DirectedEdges, OutOfBoundsIndexIsAnError) {
  MatrixXu F = faces({{0, 1, 7}});
  MatrixXf V = MatrixXf::Zero(3, 7);
  VectorXu V2E, E2E;
  VectorXb b, nm;
  try {
    build_dedge(F, V, V2E, E2E, b, nm);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Mesh data contains an out-of-bounds vertex reference!");
  }
}

TEST(DirectedEdges, QuadsAndProgress) {
  MatrixXu F(4, 2);
  F.col(0) << 0, 1, 2, 3;
  F.col(1) << 3, 2, 4, 5;
  MatrixXf V = MatrixXf::Zero(3, 6);
  VectorXu V2E, E2E;
  VectorXb b, nm;
  int calls = 0;
  build_dedge(F, V, V2E, E2E, b, nm, [&](const std::string& text, float f) {
    EXPECT_EQ(text, "Building directed edge data structure");
    EXPECT_EQ(f, 0.0f);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(E2E.size(), 8);
  // Edge 2 (2 -> 3, face 0) pairs with edge 4 (3 -> 2, face 1).
  for (uint32_t e = 0; e < 8; ++e) EXPECT_EQ(E2E[e], e == 2 ? 4u : e == 4 ? 2u : INVALID) << e;
  build_dedge(F, V, V2E, E2E, b, nm, [&](const std::string&, float) { ++calls; }, true);
  EXPECT_EQ(calls, 1);
}

// On generated manifold meshes, closed and open, E2E equals the opposite
// half-edges of the geometry core, every pair is symmetric, V2E leaves its
// vertex, and a vertex is on the boundary exactly when one of its edges is.
TEST(DirectedEdges, GeneratedMeshesMatchOppositeHalfedges) {
  using remesher_test::Size;
  const remesher_test::Mesh meshes[] = {remesher_test::icosphere(3), remesher_test::torus(16, 12),
                                        remesher_test::sharpCube(4), remesher_test::grid(9),
                                        remesher_test::cappedCylinder(Size::Small)};
  for (const auto& mesh : meshes) {
    SCOPED_TRACE(mesh.F.cols());
    Dedge d;
    build_dedge(mesh.F, mesh.V, d.V2E, d.E2E, d.boundary, d.nonManifold);
    std::vector<uint32_t> opposite;
    tsn::computeOppositeHalfedges(mesh.F.data(), size_t(mesh.F.size()), size_t(mesh.V.cols()), opposite, nullptr);
    ASSERT_EQ(opposite.size(), size_t(d.E2E.size()));
    std::vector<bool> onBorder(size_t(mesh.V.cols()), false);
    for (Eigen::Index e = 0; e < d.E2E.size(); ++e) {
      const uint32_t expected = opposite[size_t(e)] == tsn::kNoIndex ? INVALID : opposite[size_t(e)];
      ASSERT_EQ(d.E2E[e], expected) << "edge " << e;
      if (d.E2E[e] != INVALID) {
        ASSERT_EQ(d.E2E[d.E2E[e]], uint32_t(e));
      } else {
        onBorder[mesh.F(e % 3, e / 3)] = onBorder[mesh.F((e + 1) % 3, e / 3)] = true;
      }
    }
    for (Eigen::Index v = 0; v < d.V2E.size(); ++v) {
      EXPECT_FALSE(d.nonManifold[v]);
      EXPECT_EQ(bool(d.boundary[v]), bool(onBorder[size_t(v)])) << "vertex " << v;
      EXPECT_EQ(mesh.F(d.V2E[v] % 3, d.V2E[v] / 3), uint32_t(v));
    }
  }
}

// The opposite edges alone give exactly the E2E and nonManifold of the full
// build: on manifold meshes, on a shuffled quad grid, on soups full of
// doubled and tripled edges, on a vertex of high valence, on degenerate
// edges, on a mesh of more vertices than one filing block holds and on
// meshes of more faces than one filing chunk holds.
TEST(DirectedEdges, OppositeEdgesAloneEqualTheFullBuild) {
  std::vector<remesher_test::Mesh> meshes = {remesher_test::icosphere(3), remesher_test::torus(16, 12),
                                             remesher_test::grid(9)};
  {
    // A torus whose vertex numbers are spread over 1.2 M vertices, so that
    // its edges join vertices far apart.
    remesher_test::Mesh spread = remesher_test::torus(30, 20);
    for (Eigen::Index i = 0; i < spread.F.size(); ++i) spread.F.data()[i] = spread.F.data()[i] * 1999u % 1200007u;
    spread.V = MatrixXf::Zero(3, 1200007);
    meshes.push_back(spread);
  }
  {
    // Quads in random order.
    const remesher_test::Mesh g = remesher_test::grid(40);
    std::vector<uint32_t> order(39 * 39);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    remesher_test::Mesh quads{MatrixXu(4, Eigen::Index(order.size())), g.V};
    for (uint32_t i = 0; i < order.size(); ++i) {
      const uint32_t x = order[i] % 39, y = order[i] / 39, a = y * 40 + x;
      quads.F.col(i) << a, a + 1, a + 41, a + 40;
    }
    meshes.push_back(quads);
  }
  for (uint32_t vertices : {6u, 40u, 3000u}) {
    // Random triangles over few vertices: many edges with several candidates,
    // some degenerate.
    std::mt19937 rng(vertices);
    std::uniform_int_distribution<uint32_t> pick(0, vertices - 1);
    remesher_test::Mesh soup{MatrixXu(3, 4000), MatrixXf::Zero(3, vertices)};
    for (Eigen::Index f = 0; f < soup.F.cols(); ++f) soup.F.col(f) << pick(rng), pick(rng), pick(rng);
    meshes.push_back(soup);
  }
  {
    // More faces than one filing chunk takes: a soup with doubled edges and a
    // shuffled quad grid.
    std::mt19937 rng(8);
    std::uniform_int_distribution<uint32_t> pick(0, 2999);
    remesher_test::Mesh soup{MatrixXu(3, 20000), MatrixXf::Zero(3, 3000)};
    for (Eigen::Index f = 0; f < soup.F.cols(); ++f) soup.F.col(f) << pick(rng), pick(rng), pick(rng);
    meshes.push_back(soup);
    const remesher_test::Mesh g = remesher_test::grid(90);
    std::vector<uint32_t> order(89 * 89);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(4));
    remesher_test::Mesh quads{MatrixXu(4, Eigen::Index(order.size())), g.V};
    for (uint32_t i = 0; i < order.size(); ++i) {
      const uint32_t x = order[i] % 89, y = order[i] / 89, a = y * 90 + x;
      quads.F.col(i) << a, a + 1, a + 91, a + 90;
    }
    meshes.push_back(quads);
  }
  {
    // A closed fan of 200 triangles round vertex 0, one spoke doubled.
    remesher_test::Mesh fan{MatrixXu(3, 201), MatrixXf::Zero(3, 201)};
    for (uint32_t i = 0; i < 200; ++i) fan.F.col(i) << 0, 1 + i, 1 + (i + 1) % 200;
    fan.F.col(200) << 0, 7, 150;
    meshes.push_back(fan);
  }
  meshes.push_back({faces({{0, 1, 2}, {1, 0, 3}, {1, 0, 4}, {4, 4, 5}, {5, 4, 4}}), MatrixXf::Zero(3, 6)});
  for (const auto& mesh : meshes) {
    SCOPED_TRACE(testing::Message() << mesh.F.rows() << " x " << mesh.F.cols() << ", " << mesh.V.cols());
    Dedge d;
    build_dedge(mesh.F, mesh.V, d.V2E, d.E2E, d.boundary, d.nonManifold);
    VectorXu E2E;
    VectorXb nonManifold;
    build_opposite_edges(mesh.F, mesh.V, E2E, nonManifold);
    ASSERT_EQ(E2E.size(), d.E2E.size());
    ASSERT_EQ(nonManifold.size(), d.nonManifold.size());
    for (Eigen::Index e = 0; e < E2E.size(); ++e) ASSERT_EQ(E2E[e], d.E2E[e]) << "edge " << e;
    for (Eigen::Index v = 0; v < nonManifold.size(); ++v)
      ASSERT_EQ(bool(nonManifold[v]), bool(d.nonManifold[v])) << "vertex " << v;
  }

  // A bad index in the first face, and in a face of a later filing chunk.
  remesher_test::Mesh large = remesher_test::grid(120);
  large.F(1, 20000) = uint32_t(large.V.cols());
  for (const remesher_test::Mesh& bad : {remesher_test::Mesh{faces({{0, 1, 7}}), MatrixXf::Zero(3, 7)}, large}) {
    VectorXu E2E;
    VectorXb nonManifold;
    try {
      build_opposite_edges(bad.F, bad.V, E2E, nonManifold);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Mesh data contains an out-of-bounds vertex reference!");
    }
  }
}
