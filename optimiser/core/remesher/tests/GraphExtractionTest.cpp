// Graph extraction on hand-made hierarchies and graphs: the union-find with
// its lock bit, the link scan's lattice offsets, cluster merging, output
// vertices, edge cleaning and the angular order of the lists.
#include "remesher/DisjointSets.h"
#include "remesher/ExtractGraph.h"
#include "remesher/Hierarchy.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>

using namespace instantMeshes;

namespace {

std::vector<uint32_t> ids(const std::vector<TaggedLink>& list) {
  std::vector<uint32_t> r;
  for (const TaggedLink& l : list) r.push_back(l.id);
  return r;
}

// Level 0 of a hierarchy: vertices on the x axis with normal z, orientation
// x, position-field points given, and the links given (both directions).
std::unique_ptr<MultiResolutionHierarchy> lattice(const std::vector<Vector3f>& O,
                                                  const std::vector<std::pair<uint32_t, uint32_t>>& links) {
  auto hp = std::make_unique<MultiResolutionHierarchy>();
  MultiResolutionHierarchy& h = *hp;
  const uint32_t n = uint32_t(O.size());
  std::vector<std::vector<uint32_t>> lists(n);
  for (auto [a, b] : links) {
    lists[a].push_back(b);
    if (a != b) lists[b].push_back(a);
  }
  uint64_t total = 0;
  for (auto& l : lists) total += l.size();
  AdjacencyMatrix adj(n, total);
  Link* cursor = adj.block();
  for (uint32_t i = 0; i < n; ++i) {
    adj.pointer(i) = cursor;
    for (uint32_t j : lists[i]) *cursor++ = Link(j);
  }
  adj.pointer(n) = cursor;
  h.adj.push_back(std::move(adj));
  MatrixXf V(3, n), N(3, n), Q(3, n), Om(3, n);
  for (uint32_t i = 0; i < n; ++i) {
    V.col(i) = O[i];
    Om.col(i) = O[i];
    N.col(i) = Vector3f(0, 0, 1);
    Q.col(i) = Vector3f(1, 0, 0);
  }
  h.V.push_back(V);
  h.N.push_back(N);
  h.Q.push_back(Q);
  h.O.push_back(Om);
  h.COw.push_back(VectorXf());
  h.scale = 1.0f;
  return hp;
}

// Whether some path i-j-l still has i within `thr` of the side j-l, that
// side strictly the longest and neither end within `thr` of i: a thin
// triangle the cleaning would split.
bool splitLeft(const OutputGraph& adj, const MatrixXf& O, float thr) {
  for (uint32_t i = 0; i < adj.size(); ++i)
    for (const TaggedLink& ej : adj[i])
      for (const TaggedLink& el : adj[ej.id]) {
        if (el.id == i) continue;
        const Vector3f p = O.col(i), a = O.col(ej.id), b = O.col(el.id);
        const float ij = (p - a).norm(), il = (p - b).norm(), jl = (a - b).norm();
        const float height = (a - p).cross(b - p).norm() / jl;
        if (jl > std::max(ij, il) && height < thr && ij >= thr && il >= thr) return true;
      }
  return false;
}

} // namespace

TEST(GraphExtraction, UnionFindRanksLocksAndCounts) {
  UnionFind uf(4);
  EXPECT_TRUE(uf.try_lock(2));
  EXPECT_FALSE(uf.try_lock(2));
  EXPECT_TRUE(uf.try_lock(1));
  EXPECT_EQ(uf.uniteLocked(2, 1), 1u); // equal ranks: the smaller index, rank + 1
  EXPECT_EQ(UnionFind::rankOf(uf.rawWord(1)), 1u);
  EXPECT_FALSE(uf.try_lock(2)); // not a root any more
  EXPECT_EQ(uf.lock(2), 1u);
  EXPECT_TRUE(uf.try_lock(3));
  EXPECT_EQ(uf.uniteLocked(3, 1), 1u); // higher rank wins, rank unchanged
  EXPECT_EQ(UnionFind::rankOf(uf.rawWord(1)), 1u);
  EXPECT_EQ(uf.rawWord(1) >> 63, 0u); // both lock bits cleared
  EXPECT_EQ(uf.find(3), 1u);
}

TEST(GraphExtraction, LinkScanAndMerging) {
  // Vertices 0 and 1 on one lattice point, 2 one step away in x, 3 one step
  // diagonally from 2, 4 two steps from 2, and a self-link at 0.
  for (int posy : {4, 3}) {
    SCOPED_TRACE(posy);
    auto hp = lattice({{0, 0, 0}, {0.01f, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}}, {{0, 0}, {0, 1}, {1, 2}, {2, 3}, {2, 4}});
    MultiResolutionHierarchy& h = *hp;
    UnionFind uf(5);
    OutputGraph adj(5);
    std::vector<CollapseCandidate> candidates;
    graph::scanLinks(h, 4, posy, uf, adj, candidates, true);
    ASSERT_EQ(candidates.size(), 2u); // the self-link, then 0-1
    EXPECT_EQ(candidates[0].second, 0u);
    EXPECT_EQ(candidates[1].second, 1u);
    EXPECT_EQ(ids(adj[2]), posy == 3 ? (std::vector<uint32_t>{1, 3}) : (std::vector<uint32_t>{1}));
    EXPECT_TRUE(adj[4].empty());

    std::vector<uint16_t> counts(5, 0);
    graph::mergeClusters(uf, adj, counts, candidates, true);
    EXPECT_EQ(uf.find(1), 0u);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(ids(adj[0]), std::vector<uint32_t>{2});
    EXPECT_TRUE(adj[1].empty());
  }
  {
    // Two adjacent clusters are never merged: the candidate is refused.
    UnionFind uf(2);
    OutputGraph adj{{TaggedLink(1)}, {TaggedLink(0)}};
    std::vector<uint16_t> counts{65535, 0};
    std::vector<CollapseCandidate> candidates{{0, 1, 0.0f}};
    graph::mergeClusters(uf, adj, counts, candidates, true);
    EXPECT_NE(uf.find(1), uf.find(0));
    // Without the edge they merge, and the count wraps.
    adj = {{}, {}};
    graph::mergeClusters(uf, adj, counts, candidates, true);
    EXPECT_EQ(uf.find(1), 0u);
    EXPECT_EQ(counts[0], 0u); // 65535 + 0 + 1
  }
}

TEST(GraphExtraction, OutputVerticesDetachAndMarkCreases) {
  auto hp = lattice({{0, 0, 0}, {0.01f, 0, 0}, {1, 0, 0}, {1.01f, 0, 0}, {2, 0, 0}, {9, 9, 0}},
                    {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
  MultiResolutionHierarchy& h = *hp;
  h.COw[0] = VectorXf::Zero(6);
  h.COw[0][4] = 1.0f;
  OutputGraph adj;
  MatrixXf O, N;
  std::set<uint32_t> creases;
  extract_graph(h, true, 4, 4, adj, O, N, {0, 1, 5}, creases, true, true, false);
  // Clusters {0, 1}, {2, 3} and {4}; 5 had no link. The total count is 2 over
  // 3 vertices, so t = 0.0667 and the unmerged vertex 4 is detached.
  ASSERT_EQ(O.cols(), 3);
  EXPECT_EQ(ids(adj[0]), std::vector<uint32_t>{1});
  EXPECT_EQ(ids(adj[1]), std::vector<uint32_t>{0});
  EXPECT_TRUE(adj[2].empty());
  EXPECT_EQ(creases, (std::set<uint32_t>{0, 2})); // two crease inputs in one cluster; a constrained vertex
  EXPECT_NEAR(O(0, 0), 0.005f, 1e-6f);
  EXPECT_NEAR(N.col(0).norm(), 1.0f, 1e-6f);

  // No merge at all: t = 0 and every vertex is detached.
  auto apart = lattice({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
  extract_graph(*apart, true, 4, 4, adj, O, N, {}, creases, true, true, false);
  ASSERT_EQ(adj.size(), 2u);
  EXPECT_TRUE(adj[0].empty() && adj[1].empty());

  auto empty = lattice({}, {});
  extract_graph(*empty, true, 4, 4, adj, O, N, {}, creases, true);
  EXPECT_TRUE(adj.empty());
  EXPECT_EQ(O.cols(), 0);
}

TEST(GraphExtraction, CleaningRemovesThinTrianglesAndQuadDiagonals) {
  {
    // A flat triangle: vertex 0 lies 0.1 above the long side 1-2 -> split.
    MatrixXf O(3, 3), N = MatrixXf::Zero(3, 3);
    O.col(0) = Vector3f(0.5f, 0.1f, 0);
    O.col(1) = Vector3f(0, 0, 0);
    O.col(2) = Vector3f(1, 0, 0);
    N.row(2).setConstant(1.0f);
    OutputGraph adj{{TaggedLink(1), TaggedLink(2)}, {TaggedLink(0), TaggedLink(2)}, {TaggedLink(0), TaggedLink(1)}};
    std::set<uint32_t> creases{1, 2};
    graph::cleanEdges(adj, O, N, creases, 1.0f, 3);
    EXPECT_EQ(ids(adj[1]), std::vector<uint32_t>{0});
    EXPECT_EQ(ids(adj[2]), std::vector<uint32_t>{0});
    EXPECT_TRUE(O.col(0).isApprox(Vector3f(0.5f, 0, 0)));
    EXPECT_EQ(creases, (std::set<uint32_t>{0, 1, 2}));
  }
  {
    // A square held as two triangles: the diagonal 0-2 goes.
    MatrixXf O(3, 4), N = MatrixXf::Zero(3, 4);
    O.col(0) = Vector3f(0, 0, 0);
    O.col(1) = Vector3f(1, 0, 0);
    O.col(2) = Vector3f(1, 1, 0);
    O.col(3) = Vector3f(0, 1, 0);
    OutputGraph adj{{TaggedLink(1), TaggedLink(2), TaggedLink(3)},
                    {TaggedLink(0), TaggedLink(2)},
                    {TaggedLink(0), TaggedLink(1), TaggedLink(3)},
                    {TaggedLink(0), TaggedLink(2)}};
    std::set<uint32_t> creases;
    OutputGraph triangles = adj;
    graph::cleanEdges(adj, O, N, creases, 1.0f, 4);
    EXPECT_EQ(ids(adj[0]), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(ids(adj[2]), (std::vector<uint32_t>{1, 3}));
    graph::cleanEdges(triangles, O, N, creases, 1.0f, 3); // no quad pass for triangles
    EXPECT_EQ(triangles[0].size(), 3u);
  }
  {
    // An isosceles triangle ties for the longest side: nothing is recorded.
    MatrixXf O(3, 3), N = MatrixXf::Zero(3, 3);
    O.col(0) = Vector3f(0, 0, 0);
    O.col(1) = Vector3f(1, 0, 0);
    O.col(2) = Vector3f(0.5f, 10, 0);
    OutputGraph adj{{TaggedLink(1), TaggedLink(2)}, {TaggedLink(0), TaggedLink(2)}, {TaggedLink(0), TaggedLink(1)}};
    std::set<uint32_t> creases;
    const MatrixXf before = O;
    graph::cleanEdges(adj, O, N, creases, 100.0f, 3);
    EXPECT_EQ(O, before);
  }
}

// A piece of a graph extracted from a broken position field, flattened and
// rounded. After a few passes the linked vertices 7 and 9 sit amid spokes
// to 0, 1, 6, 8 and 10, shared between them. Every triangle pass then finds
// one of the two within the threshold of a spoke of the other (neither end
// that close), moves it to the spoke's middle and hands the spoke over. The
// two leapfrog around the star and the graph repeats itself every ten
// passes, so only the bound on the passes ends the sweep.
TEST(GraphExtraction, CleaningEndsOnAGraphThatNeverSettles) {
  const struct {
    float x, y;
    std::vector<uint32_t> links;
  } vertices[] = {{-0.39f, -0.95f, {2, 3}}, {0.23f, 0.42f, {4}},        {-0.78f, 0.10f, {8, 0}},
                  {0.27f, -0.13f, {0, 7, 8, 4, 5}}, {-0.08f, 0.67f, {1, 3}}, {1.02f, -0.06f, {3}},
                  {0.46f, -0.63f, {9}},     {0.12f, -0.30f, {9, 3}},    {-0.61f, -0.34f, {2, 3}},
                  {-0.16f, -0.62f, {6, 10, 7}}, {0.28f, -1.10f, {9}}};
  const uint32_t n = uint32_t(std::size(vertices));
  for (int posy : {3, 4}) {
    SCOPED_TRACE(testing::Message() << "posy " << posy);
    OutputGraph adj(n);
    MatrixXf O(3, n), N(3, n);
    for (uint32_t i = 0; i < n; ++i) {
      O.col(i) = Vector3f(vertices[i].x, vertices[i].y, 0);
      N.col(i) = Vector3f(0, 0, 1);
      for (uint32_t j : vertices[i].links) adj[i].emplace_back(j);
    }
    std::set<uint32_t> creases;
    graph::cleanEdges(adj, O, N, creases, 1.0f, posy);

    // Still a well-formed graph: every link in range, to another vertex,
    // once, and listed from both ends; finite positions and unit normals.
    for (uint32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(O.col(i).allFinite());
      EXPECT_NEAR(N.col(i).norm(), 1.0f, 1e-5f);
      std::set<uint32_t> seen;
      for (const TaggedLink& e : adj[i]) {
        ASSERT_LT(e.id, n);
        EXPECT_NE(e.id, i);
        EXPECT_TRUE(seen.insert(e.id).second) << "duplicate link to " << e.id;
        const std::vector<uint32_t> back = ids(adj[e.id]);
        EXPECT_NE(std::find(back.begin(), back.end(), i), back.end()) << "link to " << e.id << " not returned";
      }
    }
    // The sweep ended at its bound, not because the graph settled: a vertex
    // still lies within the threshold of the middle of a longest side.
    EXPECT_TRUE(splitLeft(adj, O, 0.3f));
  }
}

TEST(GraphExtraction, NeighboursOrderedClockwiseAboutTheNormal) {
  struct Case {
    Vector3f n;
    std::vector<Vector3f> around; // counter-clockwise seen from n
  } cases[] = {{{0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}},
               {{1, 0, 0}, {{0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}}},
               {{0, 1, 0}, {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}}}};
  for (const Case& c : cases) {
    MatrixXf O(3, 5), N(3, 5);
    O.col(0).setZero();
    for (int i = 0; i < 4; ++i) O.col(i + 1) = c.around[i];
    for (int i = 0; i < 5; ++i) N.col(i) = c.n;
    OutputGraph adj(5);
    adj[0] = {TaggedLink(1), TaggedLink(2), TaggedLink(3), TaggedLink(4)};
    graph::orderNeighbours(adj, O, N);
    std::vector<uint32_t> order = ids(adj[0]);
    // Clockwise: each entry's successor is the previous counter-clockwise one.
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(order[(k + 1) % 4], (order[k] - 1 + 3) % 4 + 1) << c.n.transpose();
  }
  // A zero normal gives NaN angles; the list keeps its entries.
  MatrixXf O = MatrixXf::Random(3, 4), N = MatrixXf::Zero(3, 4);
  OutputGraph adj(4);
  adj[0] = {TaggedLink(1), TaggedLink(2), TaggedLink(3)};
  graph::orderNeighbours(adj, O, N);
  std::vector<uint32_t> sorted = ids(adj[0]);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<uint32_t>{1, 2, 3}));
}

namespace {
// A 70 x 70 grid (4,900 vertices, several parallel ranges) with jittered
// orientations and positions, so that the scan meets edges, collapse
// candidates and refused links alike.
void jitteredGrid(MultiResolutionHierarchy& h) {
  remesher_test::fillLevel0(h, remesher_test::grid(70), 1.3f);
  const Eigen::Index n = h.V[0].cols();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-0.6f, 0.6f), turn(-0.3f, 0.3f);
  MatrixXf Q(3, n), O(3, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const float a = turn(rng);
    Q.col(i) = Vector3f(std::cos(a), std::sin(a), 0.0f);
    O.col(i) = h.V[0].col(i) + Vector3f(jitter(rng), jitter(rng), 0.0f);
  }
  h.Q.assign(1, Q);
  h.O.assign(1, O);
  h.COw.assign(1, VectorXf());
}
} // namespace

TEST(GraphExtraction, UnsharedMergeStepsMatchTheLockedOnes) {
  // The serial merge without root locks against the locked step, candidate
  // by candidate in the same order: same clusters, ranks, counts and lists.
  MultiResolutionHierarchy h;
  jitteredGrid(h);
  const uint32_t n = uint32_t(h.V[0].cols());
  UnionFind locked(n), unshared(n);
  OutputGraph lockedLists(n);
  std::vector<CollapseCandidate> candidates;
  graph::scanLinks(h, 4, 4, locked, lockedLists, candidates, true);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CollapseCandidate& a, const CollapseCandidate& b) { return a.error < b.error; });
  OutputGraph unsharedLists = lockedLists;
  std::vector<uint16_t> lockedCounts(n, 0), unsharedCounts(n, 0);
  std::vector<uint32_t> scratch;
  for (const CollapseCandidate& c : candidates) {
    graph::mergeCandidate(locked, lockedLists, lockedCounts, c);
    graph::mergeCandidateUnshared(unshared, unsharedLists, unsharedCounts, c, scratch);
  }
  uint32_t roots = 0;
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(unshared.find(i), locked.find(i)) << i;
    roots += locked.find(i) == i;
    EXPECT_EQ(unshared.rawWord(i), locked.rawWord(i)) << i;
    EXPECT_EQ(unsharedCounts[i], lockedCounts[i]) << i;
    EXPECT_EQ(ids(unsharedLists[i]), ids(lockedLists[i])) << i;
  }
  EXPECT_LT(roots, n - 500); // many merges
  EXPECT_GT(roots, n / 10);  // and refusals
}

TEST(GraphExtraction, DeterministicExtractionIsTheSameOnAnyThreadCount) {
  MultiResolutionHierarchy h;
  jitteredGrid(h);
  const Eigen::Index n = h.V[0].cols();

  struct Run {
    std::vector<std::vector<uint32_t>> scanned, lists;
    std::vector<CollapseCandidate> candidates;
    MatrixXf O, N;
    std::set<uint32_t> creases;
  };
  auto run = [&](int threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    Run r;
    UnionFind uf{uint32_t(n)};
    OutputGraph adj(static_cast<size_t>(n));
    graph::scanLinks(h, 4, 4, uf, adj, r.candidates, true);
    for (const auto& list : adj) r.scanned.push_back(ids(list));
    OutputGraph out;
    extract_graph(h, true, 4, 4, out, r.O, r.N, {3, 500, 4000}, r.creases, true);
    for (const auto& list : out) r.lists.push_back(ids(list));
    return r;
  };
  const Run one = run(1);
  // Candidates come in the order of a scan over the vertices.
  ASSERT_GT(one.candidates.size(), 100u);
  EXPECT_TRUE(std::is_sorted(one.candidates.begin(), one.candidates.end(),
                             [](const CollapseCandidate& a, const CollapseCandidate& b) { return a.first < b.first; }));
  size_t edges = 0;
  for (const auto& list : one.scanned) edges += list.size();
  ASSERT_GT(edges, 100u);
  ASSERT_GT(one.O.cols(), 100);

  for (int threads : {2, 4, 7}) {
    SCOPED_TRACE(threads);
    const Run many = run(threads);
    EXPECT_EQ(many.scanned, one.scanned);
    ASSERT_EQ(many.candidates.size(), one.candidates.size());
    for (size_t k = 0; k < one.candidates.size(); ++k) {
      const CollapseCandidate &a = one.candidates[k], &b = many.candidates[k];
      ASSERT_TRUE(a.first == b.first && a.second == b.second && std::memcmp(&a.error, &b.error, sizeof(float)) == 0)
          << "candidate " << k;
    }
    EXPECT_EQ(many.lists, one.lists);
    ASSERT_EQ(many.O.cols(), one.O.cols());
    EXPECT_EQ(std::memcmp(many.O.data(), one.O.data(), size_t(one.O.size()) * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(many.N.data(), one.N.data(), size_t(one.N.size()) * sizeof(float)), 0);
    EXPECT_EQ(many.creases, one.creases);
  }
}
