// Parallel stable sorts, graph colouring, downsampling and the hierarchy.
#include "remesher/Coloring.h"
#include "remesher/Downsample.h"
#include "remesher/Hierarchy.h"
#include "remesher/KeySort.h"
#include "remesher/StableSort.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <random>
#include <set>

using namespace instantMeshes;

namespace {

// Graph of n vertices from undirected edge pairs, links in ascending order.
AdjacencyMatrix graphOf(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges) {
  // Nothing here sorts the lists: they come out ascending because the callers pass pairs with a <
  // b in lexicographic order. A new caller must keep to that order.
  std::vector<std::vector<uint32_t>> lists(n);
  for (auto [a, b] : edges) {
    lists[a].push_back(b);
    lists[b].push_back(a);
  }
  uint64_t total = 0;
  for (auto& l : lists) total += l.size();
  // The links of all vertices share one block, and pointer(i) marks where the list of i starts.
  // For the path 0-1-2 the lists hold 1, 2 and 1 links, so total is 4 and the four pointers sit at
  // offsets 0, 1, 3 and 4.
  AdjacencyMatrix adj(n, total);
  Link* out = adj.block();
  for (uint32_t i = 0; i < n; ++i) {
    adj.pointer(i) = out;
    for (uint32_t j : lists[i]) *out++ = Link(j, 1.0f);
  }
  // The list of i ends where that of i + 1 starts, so the last vertex needs this closing pointer.
  adj.pointer(n) = out;
  return adj;
}

// Checks that the phases hold each vertex exactly once, in ascending order within a phase, and
// that linked vertices lie in different phases. A failed ASSERT leaves just this helper, and the
// calling test carries on.
void expectValidColouring(const AdjacencyMatrix& adj, uint32_t n, const Phases& phases) {
  // -1 means not seen yet: it exposes a vertex listed twice in the first loop and a vertex left
  // out in the second.
  std::vector<int> colour(n, -1);
  for (size_t c = 0; c < phases.size(); ++c) {
    EXPECT_FALSE(phases[c].empty());
    EXPECT_TRUE(std::is_sorted(phases[c].begin(), phases[c].end()));
    for (uint32_t v : phases[c]) {
      ASSERT_EQ(colour[v], -1);
      colour[v] = int(c);
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_GE(colour[i], 0);
    // Links are followed from the list they stand in, so one found on a single side is checked
    // too. A self-link is skipped, since a vertex can't differ in colour from itself.
    for (const Link* l = adj[i]; l != adj[i + 1]; ++l)
      if (l->id != i) ASSERT_NE(colour[l->id], colour[i]) << i << " -> " << l->id;
  }
}

// Directed lists as a k-nearest search gives them (not symmetric), with
// self-links and repeated ids.
AdjacencyMatrix directedGraph(uint32_t n, std::mt19937& rng) {
  std::vector<std::vector<uint32_t>> lists(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Picks a neighbour from 20 before i to 20 after it, around a ring. Adding n first keeps the
    // unsigned sum from going below zero: with n = 20000, i = 5 and a draw of 0 this gives 19985.
    // A draw of 20 gives i itself.
    for (int k = 0; k < 7; ++k) lists[i].push_back((i + n - 20 + uint32_t(rng() % 41)) % n);
    if (i % 97 == 0) lists[i].push_back(i);
    if (i % 89 == 0) lists[i].push_back(lists[i][0]);
  }
  // Nine links are the most a vertex can have: seven drawn, one self-link and one repeat, as at i
  // = 0. The block is usually not filled, and pointer(n) marks the end of the part in use.
  AdjacencyMatrix directed(n, uint64_t(n) * 9);
  Link* out = directed.block();
  for (uint32_t i = 0; i < n; ++i) {
    directed.pointer(i) = out;
    for (uint32_t j : lists[i]) *out++ = Link(j);
  }
  directed.pointer(n) = out;
  return directed;
}

} // namespace

TEST(StableSort, StableAcrossLeavesAndMerges) {
  // 10 distinct keys, so that ties cross every split; the last pass takes the
  // serial fallback of a scratch buffer that cannot be allocated.
  std::mt19937 rng(4);
  for (const bool failing : {false, true}) {
    pss::failScratchAllocation = failing;
    for (size_t n : {0, 1, 500, 501, 2000, 2001, 1000000}) {
      if (failing && n > 2001) continue;
      std::vector<std::pair<int, uint32_t>> v(n);
      // The second member records the starting position and the comparator ignores it, so
      // comparing whole pairs below reveals any two equal keys that changed places.
      for (size_t i = 0; i < n; ++i) v[i] = {int(rng() % 10), uint32_t(i)};
      auto expected = v;
      auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
      std::stable_sort(expected.begin(), expected.end(), byKey);
      pss::parallel_merge_sort(v.begin(), v.end(), byKey);
      EXPECT_EQ(v, expected) << n << (failing ? " without scratch" : "");
    }
  }
  // The flag lives outside this test, so it has to be put back before the sorts that follow.
  pss::failScratchAllocation = false;
  // Scores with NaN (0/0 of zero-area vertices) sort last, within the range.
  std::vector<Entry> entries{{0, 1, NAN}, {1, 2, 1.0f}, {2, 3, NAN}, {3, 4, 2.0f}};
  // The order under test puts greater scores first, hence 2.0 before 1.0. The NaN entries then
  // tie, and stability keeps i = 0 and i = 2 ahead of the 2996 appended here with i = 9.
  entries.resize(3000, Entry{9, 9, NAN});
  pss::parallel_merge_sort(entries.begin(), entries.end(), std::less<Entry>());
  EXPECT_EQ(entries[0].score, 2.0f);
  EXPECT_EQ(entries[1].score, 1.0f);
  EXPECT_EQ(entries[2].i, 0u);
  EXPECT_EQ(entries[3].i, 2u);
}

TEST(KeySort, EqualsTheStableSortOfFloatScores) {
  // Few distinct values, so ties cross chunks; both zeros, infinities, a
  // denormal and NaNs of either sign.
  const float values[] = {0.0f, -0.0f, 1.5f, -1.5f, 1e-42f, -1e-42f, INFINITY, -INFINITY, NAN, -NAN, 3.0f, -7.25f};
  std::mt19937 rng(8);
  for (size_t n : {0, 1, 2, 1000, 100000}) {
    std::vector<Entry> entries(n);
    for (size_t k = 0; k < n; ++k) entries[k] = Entry{uint32_t(k), uint32_t(k), values[rng() % std::size(values)]};
    // Compares the recorded positions rather than the scores: NaN is unequal to itself, and -0
    // equals +0, so scores could neither confirm a match nor show a swapped pair of zeros.
    auto same = [](const std::vector<Entry>& a, const std::vector<Entry>& b) {
      for (size_t k = 0; k < a.size(); ++k)
        if (a[k].i != b[k].i) return false;
      return a.size() == b.size();
    };
    // Greater score first (the downsampling), and smaller first (floatLess).
    std::vector<Entry> expected = entries, sorted = entries;
    std::stable_sort(expected.begin(), expected.end(), std::less<Entry>());
    stable_sort_by_key(sorted, [](const Entry& e) { return descendingKey(e.score); });
    EXPECT_TRUE(same(sorted, expected)) << n << " descending";
    expected = sorted = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry& a, const Entry& b) { return floatLess(a.score, b.score); });
    stable_sort_by_key(sorted, [](const Entry& e) { return ascendingKey(e.score); });
    EXPECT_TRUE(same(sorted, expected)) << n << " ascending";
  }
}

TEST(Coloring, BothVariantsColourProperly) {
  const AdjacencyMatrix empty = graphOf(0, {});
  // Starts non-empty to show that colouring an empty graph clears what an earlier call left in the
  // output.
  Phases phases{{1}};
  generate_graph_coloring_deterministic(empty, 0, phases);
  EXPECT_TRUE(phases.empty());

  const AdjacencyMatrix isolated = graphOf(5, {});
  generate_graph_coloring(isolated, 5, phases);
  ASSERT_EQ(phases.size(), 1u);
  EXPECT_EQ(phases[0].size(), 5u);

  const AdjacencyMatrix pair = graphOf(2, {{0, 1}});
  generate_graph_coloring_deterministic(pair, 2, phases);
  EXPECT_EQ(phases.size(), 2u);

  remesher_test::Mesh mesh = remesher_test::torus(60, 40);
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, mesh, 0.1f);
  const uint32_t n = uint32_t(mesh.V.cols());
  Phases a, b, c;
  generate_graph_coloring_deterministic(h.adj[0], n, a);
  generate_graph_coloring_deterministic(h.adj[0], n, b);
  generate_graph_coloring(h.adj[0], n, c);
  // Two runs of the deterministic variant must agree class by class. The other variant is held
  // only to being a valid colouring.
  EXPECT_EQ(a, b);
  expectValidColouring(h.adj[0], n, a);
  expectValidColouring(h.adj[0], n, c);

  // A list naming a vertex twice and itself must not deadlock.
  AdjacencyMatrix odd(3, 4);
  // Vertex 0 lists 1, 1 and 0, vertex 1 lists 0, and vertex 2 lists nothing, as its start and end
  // pointers are equal. Two classes suffice, because vertex 2 can share one with either of the
  // others.
  Link* l = odd.block();
  odd.pointer(0) = l;
  l[0] = Link(1);
  l[1] = Link(1);
  l[2] = Link(0);
  odd.pointer(1) = l + 3;
  l[3] = Link(0);
  odd.pointer(2) = l + 4;
  odd.pointer(3) = l + 4;
  generate_graph_coloring(odd, 3, phases);
  EXPECT_EQ(phases.size(), 2u);
}

TEST(Coloring, RoundsGiveTheSerialGreedyColours) {
  std::mt19937 rng(12);
  const AdjacencyMatrix directed = directedGraph(20000, rng);
  // A complete graph needs colours beyond 64.
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  for (uint32_t a = 0; a < 150; ++a)
    for (uint32_t b = a + 1; b < 150; ++b) edges.emplace_back(a, b);
  const AdjacencyMatrix complete = graphOf(150, edges);
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::torus(120, 80), 0.1f);

  for (const AdjacencyMatrix* adj : std::vector<const AdjacencyMatrix*>{&h.adj[0], &directed, &complete}) {
    std::vector<uint32_t> order(adj->vertexCount());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Greedy colours depend on the order in which vertices are visited, so the serial reference
    // and the runs in rounds get the same shuffled order and must agree vertex by vertex, whatever
    // the thread count.
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> serial, rounds;
    greedy_colour_in_order(*adj, order, serial, false);
    for (int threads : {1, 3, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      greedy_colour_in_order(*adj, order, rounds, true);
      EXPECT_EQ(rounds, serial) << adj->vertexCount() << " vertices, " << threads << " threads";
    }
  }
  // The classes of a level large enough for rounds are those of one thread.
  const uint32_t vertices = h.adj[0].vertexCount();
  ASSERT_GE(vertices, 8192u);
  Phases one, many;
  {
    // The limit holds for the lifetime of this object, so the inner scope confines it to the first
    // run and the second uses the default thread count.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    generate_graph_coloring_deterministic(h.adj[0], vertices, one);
  }
  generate_graph_coloring_deterministic(h.adj[0], vertices, many);
  EXPECT_EQ(many, one);
  expectValidColouring(h.adj[0], vertices, many);
}

// A link listed on one side only still separates its ends, in both variants,
// on a star whose centre lists none of its leaves and on directed lists large
// enough for the colouring in rounds. (A non-manifold fan gives such links,
// and the sweeps read the far end while its class is written.)
TEST(Coloring, OneSidedLinksSeparateTheirEnds) {
  std::mt19937 rng(3);
  const AdjacencyMatrix directed = directedGraph(20000, rng);
  AdjacencyMatrix star(51, 50);
  // Pointers 0 and 1 both end up at the start of the block, which leaves the centre's list empty.
  // Leaf k owns the single link at index k - 1, pointing to the centre.
  star.pointer(0) = star.block();
  for (uint32_t leaf = 1; leaf <= 50; ++leaf) {
    star.pointer(leaf) = star.block() + (leaf - 1);
    star.block()[leaf - 1] = Link(0);
  }
  star.pointer(51) = star.block() + 50;
  for (const AdjacencyMatrix* adj : std::vector<const AdjacencyMatrix*>{&star, &directed}) {
    const uint32_t n = adj->vertexCount();
    for (int threads : {1, 4}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      Phases phases;
      generate_graph_coloring_deterministic(*adj, n, phases);
      expectValidColouring(*adj, n, phases);
      generate_graph_coloring(*adj, n, phases);
      expectValidColouring(*adj, n, phases);
    }
  }
}

TEST(Coloring, CompleteGraphRunsOutOfColours) {
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = a + 1; b < 256; ++b) edges.emplace_back(a, b);
  const AdjacencyMatrix complete = graphOf(256, edges);
  Phases phases;
  // In a complete graph no two vertices can share a colour, so 256 are needed. This variant must
  // give up with the message below and leave phases empty, while the deterministic one must
  // deliver all 256 classes.
  try {
    generate_graph_coloring(complete, 256, phases);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Ran out of colors during graph coloring! The input mesh is very likely corrupt.");
  }
  EXPECT_TRUE(phases.empty());
  generate_graph_coloring_deterministic(complete, 256, phases);
  EXPECT_EQ(phases.size(), 256u);
}

TEST(Downsample, PathPairAndIsolatedVertices) {
  const AdjacencyMatrix path = graphOf(3, {{0, 1}, {1, 2}});
  MatrixXf V(3, 3), N(3, 3);
  // Eigen's comma initialiser fills row by row: x is 0, 1, 2, while y and z are 0.
  V << 0, 1, 2, 0, 0, 0, 0, 0, 0;
  N.setZero();
  N.row(2).setOnes();
  const VectorXf A = VectorXf::Ones(3);
  MatrixXf Vp, Np;
  VectorXf Ap;
  MatrixXu up;
  VectorXu low;
  // Normals and areas are equal along the path, so its two edges tie and the expected merge is the
  // first, 0 with 1. Vertex 2 goes up alone, with INVALID as its second parent entry. The merged
  // position is the mean (0 + 1) / 2 = 0.5 and the areas add up to 2.
  const AdjacencyMatrix coarse = downsample_graph(path, V, N, A, Vp, Np, Ap, up, low, true);
  ASSERT_EQ(Vp.cols(), 2);
  EXPECT_EQ(up.col(0), Eigen::Vector2<uint32_t>(0, 1));
  EXPECT_EQ(up.col(1), Eigen::Vector2<uint32_t>(2, INVALID));
  EXPECT_EQ(Vector3f(Vp.col(0)), Vector3f(0.5f, 0, 0));
  EXPECT_EQ(Ap[0], 2.0f);
  // The edge 0-1 vanishes inside the merged vertex, and 1-2 becomes a link between the two coarse
  // vertices, listed on both sides.
  ASSERT_EQ(coarse[1] - coarse[0], 1);
  EXPECT_EQ(coarse[0]->id, 1u);
  ASSERT_EQ(coarse[2] - coarse[1], 1);
  EXPECT_EQ(coarse[1]->id, 0u);

  // Opposite normals of equal area merge to (1, 0, 0); a self-link never
  // pairs a vertex with itself.
  AdjacencyMatrix self(2, 3);
  Link* l = self.block();
  l[0] = Link(0);
  l[1] = Link(1);
  l[2] = Link(0);
  self.pointer(0) = l;
  self.pointer(1) = l + 2;
  self.pointer(2) = l + 3;
  MatrixXf N2(3, 2);
  // The normals are +z and -z, so their equally weighted sum is zero and has no direction to
  // normalise, which is why a fixed vector is expected.
  N2 << 0, 0, 0, 0, 1, -1;
  const AdjacencyMatrix c2 = downsample_graph(self, V.leftCols(2), N2, A.head(2), Vp, Np, Ap, up, low, true);
  ASSERT_EQ(Vp.cols(), 1);
  EXPECT_EQ(Vector3f(Np.col(0)), Vector3f(1, 0, 0));
  // The self-link and both directions of the edge fall inside the one merged vertex, so no coarse
  // link remains.
  EXPECT_EQ(c2.linkCount(), 0u);

  const AdjacencyMatrix none = graphOf(4, {});
  // Without links there is nothing to pair: the four vertices go up unchanged in number, even with
  // zero areas and zero normals.
  const AdjacencyMatrix c3 = downsample_graph(none, MatrixXf::Zero(3, 4), MatrixXf::Zero(3, 4), VectorXf::Zero(4), Vp,
                                              Np, Ap, up, low, false);
  EXPECT_EQ(Vp.cols(), 4);
  EXPECT_TRUE((up.row(1).array() == INVALID).all());
}

TEST(Hierarchy, DegenerateLevelCounts) {
  MultiResolutionHierarchy one;
  one.V.push_back(MatrixXf::Zero(3, 1));
  one.N.push_back(MatrixXf::Zero(3, 1));
  one.A.push_back(VectorXf::Ones(1));
  one.adj.push_back(graphOf(1, {}));
  one.build(true);
  // A single vertex still gets one coarser level of one vertex, hence a total of 1 + 1 = 2.
  EXPECT_EQ(one.levels(), 2);
  EXPECT_EQ(one.totalSize, 2u);

  MultiResolutionHierarchy none;
  none.V.push_back(MatrixXf(3, 0));
  none.N.push_back(MatrixXf(3, 0));
  none.A.push_back(VectorXf(0));
  none.adj.push_back(graphOf(0, {}));
  none.build(false);
  // An empty level never reaches one vertex, so coarsening runs on to the level limit, the same 26
  // that bounds the sphere below. Resetting and freeing must cope with these levels without
  // columns.
  EXPECT_EQ(none.levels(), 26);
  none.resetSolution();
  none.free();
  EXPECT_EQ(none.levels(), 0);
}

TEST(Hierarchy, CoarsensToOneVertexWithRandomTangentFields) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::sphere(40, 60), 0.05f);
  h.build(true);
  ASSERT_GE(h.levels(), 2);
  ASSERT_LE(h.levels(), 26);
  EXPECT_EQ(h.V.back().cols(), 1);
  uint32_t total = 0;
  for (int l = 0; l < h.levels(); ++l) {
    total += uint32_t(h.V[l].cols());
    if (l + 1 < h.levels()) {
      EXPECT_LE(h.V[l + 1].cols(), h.V[l].cols());
      // A coarse vertex stands for at most two finer ones, so a level can't shrink below half: 5
      // vertices leave at least 3.
      EXPECT_GE(2 * h.V[l + 1].cols(), h.V[l].cols());
    }
    EXPECT_EQ(h.CQ[l].cols(), 0);
  }
  EXPECT_EQ(h.totalSize, total);
  h.resetSolution();
  for (int l = 0; l < h.levels(); ++l)
    for (Eigen::Index i = 0; i < h.V[l].cols(); ++i) {
      const Vector3f n = h.N[l].col(i), q = h.Q[l].col(i), d = h.O[l].col(i) - h.V[l].col(i);
      ASSERT_NEAR(q.norm(), 1.0f, 1e-5f);
      ASSERT_NEAR(q.dot(n), 0.0f, 1e-5f);
      ASSERT_NEAR(d.dot(n), 0.0f, 1e-5f);
      // Two perpendicular tangent components of at most 0.05 each give an offset of at most 0.05 *
      // sqrt(2), about 0.0707. The small term allows for rounding.
      ASSERT_LE(d.norm(), 0.05f * std::sqrt(2.0f) + 1e-6f);
    }
  // With a scale of zero the random offset vanishes, so the origins must equal the positions
  // exactly.
  h.scale = 0.0f;
  h.resetSolution();
  EXPECT_EQ(h.O[0], h.V[0]);
}

TEST(Constraints, PropagationUpTheHierarchy) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::grid(20), 1.0f);
  h.build(true);
  h.resetSolution();
  EXPECT_THROW(h.propagateSolution(3), std::runtime_error);
  EXPECT_THROW(h.propagateConstraints(4, 5), std::runtime_error);
  // After build CQ has no columns, as the previous test checks, so the constraints are cleared
  // before any are written. With nothing constrained, propagation must leave the weights of the
  // coarser levels at zero.
  h.clearConstraints();
  h.propagateConstraints(4, 4);
  for (int l = 1; l < h.levels(); ++l) EXPECT_EQ(h.CQw[l].sum(), 0.0f);
  // Constrain the boundary row y = 0 along x.
  for (uint32_t x = 0; x < 20; ++x) {
    h.CQ[0].col(x) = Vector3f(1, 0, 0);
    h.CO[0].col(x) = h.V[0].col(x);
    // A weight other than 1 shows that propagation doesn't merely copy it: constrained coarse
    // vertices are expected to carry exactly 1.
    h.CQw[0][x] = h.COw[0][x] = 0.25f;
  }
  h.propagateConstraints(4, 4);
  for (int l = 1; l < h.levels(); ++l)
    for (Eigen::Index j = 0; j < h.V[l].cols(); ++j) {
      // Zero weight marks a vertex without a constraint, whose direction and position are not
      // checked.
      if (h.CQw[l][j] == 0.0f) continue;
      EXPECT_EQ(h.CQw[l][j], 1.0f);
      // The sign is left open: a direction along -x satisfies the constraint as well as +x.
      EXPECT_NEAR(std::abs(h.CQ[l](0, j)), 1.0f, 1e-5f);
      EXPECT_NEAR(h.CO[l](2, j), 0.0f, 1e-6f);
    }
  h.propagateSolution(4);
  // Level 0 is the source, so the check starts at level 1: the directions passed up must still
  // have unit length after merging.
  for (int l = 1; l < h.levels(); ++l)
    for (Eigen::Index j = 0; j < h.V[l].cols(); ++j) EXPECT_NEAR(h.Q[l].col(j).norm(), 1.0f, 1e-5f);
}
