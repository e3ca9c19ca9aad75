// The smoothing sweeps' slot layout of a level: a permutation that keeps
// every vertex's links and classes, and sweeps on it that give exactly the
// numbers of a plain sweep in the level's own numbering.
#include "remesher/Compat.h"
#include "remesher/Smoothing.h"
#include "remesher/SweepLayout.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <set>

using namespace instantMeshes;

namespace {

const SmoothingProgress kNoProgress = [](uint32_t) {};

// A level of n vertices from explicit lists.
AdjacencyMatrix makeAdjacency(const std::vector<std::vector<Link>>& lists) {
  uint64_t total = 0;
  for (const auto& l : lists) total += l.size();
  AdjacencyMatrix adj(uint32_t(lists.size()), total);
  Link* w = adj.block();
  for (size_t i = 0; i < lists.size(); ++i) {
    adj.pointer(i) = w;
    for (const Link& l : lists[i]) *w++ = l;
  }
  adj.pointer(lists.size()) = w;
  return adj;
}

std::vector<std::vector<Link>> listsOf(const AdjacencyMatrix& adj) {
  std::vector<std::vector<Link>> lists(adj.vertexCount());
  for (uint32_t i = 0; i < adj.vertexCount(); ++i) lists[i].assign(adj[i], adj[i + 1]);
  return lists;
}

// Every slot holds one vertex, carries exactly that vertex's links of
// nonzero weight in their order, and every class keeps its vertices.
void expectFaithful(const SweepLayout& layout, const AdjacencyMatrix& adj, const Phases& classes, uint32_t n) {
  ASSERT_EQ(layout.size(), n);
  std::vector<uint32_t> sorted = layout.order;
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(sorted[k], k);
  ASSERT_EQ(layout.linkStart.size(), size_t(n) + 1);
  EXPECT_EQ(layout.linkStart[n], layout.links.size());
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t i = layout.order[k];
    std::vector<std::pair<uint32_t, float>> expected, got;
    if (!adj.empty())
      for (const Link* l = adj[i]; l != adj[i + 1]; ++l)
        if (l->weight != 0.0f) expected.emplace_back(l->id, l->weight);
    ASSERT_LE(layout.linkStart[k], layout.linkStart[k + 1]);
    for (uint64_t e = layout.linkStart[k]; e != layout.linkStart[k + 1]; ++e)
      got.emplace_back(layout.order[layout.links[e].slot], layout.links[e].weight);
    ASSERT_EQ(got, expected) << "slot " << k << " vertex " << i;
  }
  ASSERT_EQ(layout.phases.size(), classes.size());
  for (size_t c = 0; c < classes.size(); ++c) {
    EXPECT_TRUE(std::is_sorted(layout.phases[c].begin(), layout.phases[c].end()));
    std::vector<uint32_t> vertices;
    for (uint32_t s : layout.phases[c]) vertices.push_back(layout.order[s]);
    std::sort(vertices.begin(), vertices.end());
    std::vector<uint32_t> expected = classes[c];
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(vertices, expected) << "class " << c;
  }
}

Vector3f projectAndNormalise(Vector3f s, const Vector3f& n) {
  s -= n * n.dot(s);
  const float len = s.norm();
  if (len > kSmall) s /= len;
  return s;
}

using OrientationCompat = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&);
using PositionCompat = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&,
                                    const Vector3f&, const Vector3f&, const Vector3f&, float, float);
using PositionRound = Vector3f (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float);

// The free Gauss-Seidel sweeps written plainly in the level's numbering, one
// vertex after another, with the public compatibility functions.
void plainOrientationSweep(MultiResolutionHierarchy& h, int l, OrientationCompat compat) {
  const AdjacencyMatrix& adj = h.adj[l];
  const MatrixXf& N = h.N[l];
  MatrixXf& Q = h.Q[l];
  for (const auto& phase : h.phases[l])
    for (uint32_t i : phase) {
      const Vector3f ni = N.col(i);
      Vector3f s = Q.col(i);
      float W = 0.0f;
      for (const Link* e = adj[i]; e != adj[i + 1]; ++e) {
        if (e->weight == 0.0f) continue;
        const Vec3Pair m = compat(s, ni, Q.col(e->id), N.col(e->id));
        s = projectAndNormalise(m.first * W + m.second * e->weight, ni);
        W += e->weight;
      }
      if (h.CQw[l].size() > 0 && h.CQw[l][i] != 0.0f) {
        const float cw = h.CQw[l][i];
        const Vec3Pair m = compat(s, ni, h.CQ[l].col(i), ni);
        s = projectAndNormalise(m.first * (1.0f - cw) + m.second * cw, ni);
      }
      if (W > 0.0f) Q.col(i) = s;
    }
}

Vector3f normalisedOrSame(const Vector3f& v) {
  const float sq = v.squaredNorm();
  return sq > 0.0f ? Vector3f(v / std::sqrt(sq)) : v;
}

void plainPositionSweep(MultiResolutionHierarchy& h, int l, PositionCompat compat, PositionRound round) {
  const AdjacencyMatrix& adj = h.adj[l];
  const MatrixXf &V = h.V[l], &N = h.N[l], &Q = h.Q[l];
  MatrixXf& O = h.O[l];
  const float scale = h.scale, inv = 1.0f / h.scale;
  for (const auto& phase : h.phases[l])
    for (uint32_t i : phase) {
      const Vector3f ni = N.col(i), vi = V.col(i), qi = normalisedOrSame(Q.col(i));
      Vector3f s = O.col(i);
      float W = 0.0f;
      for (const Link* e = adj[i]; e != adj[i + 1]; ++e) {
        if (e->weight == 0.0f) continue;
        const uint32_t j = e->id;
        const Vec3Pair m =
            compat(vi, ni, qi, s, V.col(j), N.col(j), normalisedOrSame(Q.col(j)), O.col(j), scale, inv);
        s = m.first * W + m.second * e->weight;
        W += e->weight;
        if (W > kSmall) s /= W;
        s -= ni * ni.dot(s - vi);
      }
      if (h.COw[l].size() > 0 && h.COw[l][i] != 0.0f) {
        const float cw = h.COw[l][i];
        const Vector3f cq = h.CQ[l].col(i);
        Vector3f d = h.CO[l].col(i) - s;
        d -= cq * cq.dot(d);
        s += cw * d;
        s -= ni * ni.dot(s - vi);
      }
      if (W > 0.0f) O.col(i) = round(s, qi, ni, vi, scale, inv);
    }
}

bool sameBits(const MatrixXf& a, const MatrixXf& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(float)) == 0;
}

// A noisy torus hierarchy with random fields, some links of weight zero and
// constraints of mixed weight on every level.
void fillConstrainedTorus(MultiResolutionHierarchy& h) {
  remesher_test::Mesh mesh = remesher_test::torus(40, 22);
  remesher_test::addNoise(mesh, 0.01f, 5);
  remesher_test::fillLevel0(h, mesh, 0.12f);
  h.build(true);
  h.resetSolution();
  h.clearConstraints();
  std::mt19937 rng(3);
  for (int l = 0; l < h.levels(); ++l) {
    for (uint32_t i = 0; i < uint32_t(h.V[l].cols()); i += 3) {
      const float w = (i / 3) % 4 == 0 ? 0.0f : float(rng() % 100) / 100.0f;
      h.CQw[l][i] = h.COw[l][i] = w;
      h.CQ[l].col(i) = projectAndNormalise(Vector3f(1.0f, 0.3f, -0.2f), h.N[l].col(i));
      h.CO[l].col(i) = h.V[l].col(i) + 0.05f * h.CQ[l].col(i);
    }
  }
}

} // namespace

TEST(SweepLayout, SlotsKeepEveryVertexItsLinksAndItsClass) {
  // A hand-made level: zero weights (also negative zero) are dropped, a
  // vertex without links and coincident positions are laid out too.
  MatrixXf handV(3, 5);
  handV << 0, 1, 1, 0, 1, //
      0, 0, 0, 1, 0,      //
      0, 0, 0, 0, 0;
  const AdjacencyMatrix hand =
      makeAdjacency({{Link(1, 1.0f), Link(3, 0.0f), Link(2, 0.5f)}, {Link(0, -0.0f), Link(2, 2.0f)}, {Link(1, 3.0f), Link(0, 1.0f)},
                     {Link(0, 1.0f)}, {}});
  const Phases handClasses = {{0, 4}, {1, 3}, {2}};

  // A built hierarchy: level 0 and a coarse level.
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::sphere(14, 20), 0.2f);
  h.build(true);
  ASSERT_GT(h.levels(), 2);

  const MatrixXf same = MatrixXf::Ones(3, 4);
  const AdjacencyMatrix clique = makeAdjacency({{Link(1), Link(2), Link(3)}, {Link(0)}, {Link(0)}, {Link(0)}});
  const AdjacencyMatrix none;

  struct Case {
    const char* name;
    const AdjacencyMatrix& adj;
    const MatrixXf& V;
    Phases classes;
  } cases[] = {
      {"hand-made", hand, handV, handClasses},
      {"level 0", h.adj[0], h.V[0], h.phases[0]},
      {"level 2", h.adj[2], h.V[2], h.phases[2]},
      {"one point", clique, same, {{0}, {1, 2, 3}}},
      {"empty", none, MatrixXf(3, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepLayout layout;
    layout.build(c.adj, c.V, c.classes);
    expectFaithful(layout, c.adj, c.classes, uint32_t(c.V.cols()));
    EXPECT_TRUE(layout.matches(c.adj, uint32_t(c.V.cols()), c.classes));
  }
  // Classes of the same sizes with two vertices traded (vertex 1 now goes
  // before its neighbour 0), another vertex count or another adjacency do
  // not match.
  SweepLayout layout;
  layout.build(hand, handV, handClasses);
  EXPECT_FALSE(layout.matches(hand, 5, {{1, 4}, {0, 3}, {2}}));
  EXPECT_FALSE(layout.matches(hand, 4, handClasses));
  const AdjacencyMatrix copy = makeAdjacency(listsOf(hand));
  EXPECT_FALSE(layout.matches(copy, 5, handClasses));
}

TEST(SweepLayout, NeighboursOfAShuffledGridLandInNearbySlots) {
  // A 60 x 60 grid numbered at random, as coarse levels come out of the
  // pair matching: the layout brings each vertex's neighbours close.
  const uint32_t side = 60, n = side * side;
  std::vector<uint32_t> number(n);
  std::iota(number.begin(), number.end(), 0u);
  std::shuffle(number.begin(), number.end(), std::mt19937(9));
  MatrixXf V(3, n);
  std::vector<std::vector<Link>> lists(n);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const uint32_t v = number[y * side + x];
      V.col(v) = Vector3f(float(x), float(y), 0.0f);
      if (x > 0) lists[v].push_back(Link(number[y * side + x - 1]));
      if (x + 1 < side) lists[v].push_back(Link(number[y * side + x + 1]));
      if (y > 0) lists[v].push_back(Link(number[(y - 1) * side + x]));
      if (y + 1 < side) lists[v].push_back(Link(number[(y + 1) * side + x]));
    }
  const AdjacencyMatrix adj = makeAdjacency(lists);
  SweepLayout layout;
  layout.build(adj, V, {});
  expectFaithful(layout, adj, {}, n);
  double before = 0, after = 0;
  for (uint32_t i = 0; i < n; ++i)
    for (const Link& l : lists[i]) before += std::abs(double(l.id) - double(i));
  for (uint32_t k = 0; k < n; ++k)
    for (uint64_t e = layout.linkStart[k]; e != layout.linkStart[k + 1]; ++e)
      after += std::abs(double(layout.links[e].slot) - double(k));
  // Random numbering: about n / 3 apart; a Morton curve: a few rows.
  EXPECT_LT(after, before / 20.0) << before << " " << after;
}

TEST(SweepLayout, MortonCodeOfCornersAndOutsidePoints) {
  const Vector3f lo(-1.0f, 2.0f, 0.0f);
  const float inv = 0.5f; // a cube of side 2
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vector3f p;
    uint64_t code;
  } cases[] = {
      {lo, 0},
      {Vector3f(1.0f, 4.0f, 2.0f), 0x7FFFFFFFFFFFFFFFull},
      {Vector3f(1.0f, 2.0f, 0.0f), 0x1249249249249249ull},       // x at the top only
      {Vector3f(-1.0f, 2.0f, 2.0f), 0x1249249249249249ull << 2}, // z at the top only
      {Vector3f(-5.0f, 9.0f, nan), 0x1249249249249249ull << 1},  // x below, y above, z not a number
  };
  for (const Case& c : cases) EXPECT_EQ(mortonCode(c.p, lo, inv), c.code) << c.p.transpose();
  // Along one axis the code grows with the coordinate.
  EXPECT_LT(mortonCode(Vector3f(0.0f, 2.0f, 0.0f), lo, inv), mortonCode(Vector3f(0.5f, 2.0f, 0.0f), lo, inv));
}

// The sweeps on slots give bit for bit the numbers of the plain sweep, on
// every level, with constraints and zero-weight links, for the symmetries
// with inlined kernels and those through function pointers, on one thread
// and on several.
TEST(SweepLayout, SweepsMatchThePlainSweepBitForBit) {
  struct Case {
    int rosy, posy;
    bool extrinsic;
    OrientationCompat orientation;
    PositionCompat position;
    PositionRound round;
  } cases[] = {
      {6, 3, true, compat_orientation_extrinsic_6, compat_position_extrinsic_3, position_round_3},
      {4, 4, true, compat_orientation_extrinsic_4, compat_position_extrinsic_4, position_round_4},
      {2, 4, false, compat_orientation_intrinsic_2, compat_position_intrinsic_4, position_round_4},
  };
  MultiResolutionHierarchy h, plain;
  fillConstrainedTorus(h);
  fillConstrainedTorus(plain);
  // Zero weights in place before the first sweep: the layout leaves them out.
  for (MultiResolutionHierarchy* m : {&h, &plain})
    for (uint64_t e = 0; e < m->adj[0].linkCount(); e += 7) m->adj[0][0][e].weight = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rosy * 10 + c.posy);
    for (int threads : {1, 3}) {
      tbb::global_control cap(tbb::global_control::max_allowed_parallelism, size_t(threads));
      for (int l = h.levels() - 1; l >= 0; --l) {
        for (int it = 0; it < 2; ++it) {
          optimize_orientations(h, l, c.extrinsic, c.rosy, kNoProgress);
          plainOrientationSweep(plain, l, c.orientation);
          ASSERT_TRUE(sameBits(h.Q[l], plain.Q[l])) << "level " << l;
        }
        for (int it = 0; it < 2; ++it) {
          optimize_positions(h, l, c.extrinsic, c.posy, kNoProgress);
          plainPositionSweep(plain, l, c.position, c.round);
          ASSERT_TRUE(sameBits(h.O[l], plain.O[l])) << "level " << l;
        }
      }
    }
  }
}

// A level whose adjacency is replaced after a sweep gets a new layout: the
// same links in another order give other numbers, and those of the plain
// sweep on the new lists.
TEST(SweepLayout, ReplacedAdjacencyIsLaidOutAfresh) {
  MultiResolutionHierarchy h, plain;
  fillConstrainedTorus(h);
  fillConstrainedTorus(plain);
  optimize_orientations(h, 0, true, 6, kNoProgress);
  plainOrientationSweep(plain, 0, compat_orientation_extrinsic_6);
  ASSERT_TRUE(sameBits(h.Q[0], plain.Q[0]));
  ASSERT_FALSE(h.sweepLayouts.empty());
  for (MultiResolutionHierarchy* m : {&h, &plain}) {
    std::vector<std::vector<Link>> lists = listsOf(m->adj[0]);
    for (auto& l : lists) std::reverse(l.begin(), l.end());
    lists[5].pop_back(); // and one link fewer
    m->adj[0] = makeAdjacency(lists);
  }
  EXPECT_FALSE(h.sweepLayouts[0].matches(h.adj[0], uint32_t(h.V[0].cols()), h.phases[0]));
  for (int it = 0; it < 2; ++it) {
    optimize_orientations(h, 0, true, 6, kNoProgress);
    plainOrientationSweep(plain, 0, compat_orientation_extrinsic_6);
    ASSERT_TRUE(sameBits(h.Q[0], plain.Q[0]));
    optimize_positions(h, 0, true, 3, kNoProgress);
    plainPositionSweep(plain, 0, compat_position_extrinsic_3, position_round_3);
    ASSERT_TRUE(sameBits(h.O[0], plain.O[0]));
  }
  // New classes are seen as well: the classes in reverse order, and one
  // class per vertex (both as valid as any colouring).
  for (MultiResolutionHierarchy* m : {&h, &plain}) std::reverse(m->phases[0].begin(), m->phases[0].end());
  EXPECT_FALSE(h.sweepLayouts[0].matches(h.adj[0], uint32_t(h.V[0].cols()), h.phases[0]));
  optimize_positions(h, 0, true, 3, kNoProgress);
  plainPositionSweep(plain, 0, compat_position_extrinsic_3, position_round_3);
  ASSERT_TRUE(sameBits(h.O[0], plain.O[0]));
  Phases single(uint32_t(h.V[0].cols()));
  for (uint32_t i = 0; i < single.size(); ++i) single[i] = {i};
  h.phases[0] = plain.phases[0] = single;
  optimize_positions(h, 0, true, 3, kNoProgress);
  plainPositionSweep(plain, 0, compat_position_extrinsic_3, position_round_3);
  EXPECT_TRUE(sameBits(h.O[0], plain.O[0]));
}

// Fields that do not fit the level are refused, not read past their end.
TEST(SweepLayout, FieldsOfTheWrongSizeAreRefused) {
  struct Case {
    const char* name;
    std::function<void(MultiResolutionHierarchy&)> spoil;
    bool orientation;
  } cases[] = {
      {"Q", [](auto& h) { h.Q[0].conservativeResize(3, h.V[0].cols() - 1); }, true},
      {"CQw", [](auto& h) { h.CQw[0].conservativeResize(h.V[0].cols() - 2); }, true},
      {"O", [](auto& h) { h.O[0].conservativeResize(3, h.V[0].cols() - 1); }, false},
      {"COw", [](auto& h) { h.COw[0].conservativeResize(h.V[0].cols() + 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MultiResolutionHierarchy h;
    fillConstrainedTorus(h);
    c.spoil(h);
    try {
      if (c.orientation) optimize_orientations(h, 0, true, 4, kNoProgress);
      else optimize_positions(h, 0, true, 4, kNoProgress);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(" ") + c.name + " "), std::string::npos) << e.what();
    }
  }
}
