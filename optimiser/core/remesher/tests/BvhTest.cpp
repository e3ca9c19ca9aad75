// The BVH's tree invariants and its proximity queries, against brute force
// and against nanoflann's k-d tree.
#include "remesher/Bvh.h"
#include "remesher/MeshStats.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>
#include <nanoflann.hpp>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace instantMeshes;

namespace {

struct Cloud {
  MatrixXu F;
  MatrixXf V, N;
  AABB box;
  explicit Cloud(MatrixXf points) : V(std::move(points)) {
    // Replicated rather than set by row: a row of an empty matrix would
    // offset its null data pointer.
    N = Vector3f::UnitZ().replicate(1, V.cols());
    box = compute_mesh_stats(F, V).bounds;
  }
};

// Every leaf run partitions primIndices; every box encloses what is below.
void checkTree(const BVH& bvh, const MatrixXf&, bool disks) {
  const auto& nodes = bvh.nodes();
  std::vector<int> covered(bvh.primitiveCount(), 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const BVHTreeNode& nd = nodes[i];
    ASSERT_FALSE(nd.isVacant());
    if (!nd.isLeaf()) {
      for (uint32_t c : {uint32_t(i + 1), nd.link}) {
        ASSERT_LT(c, nodes.size());
        EXPECT_TRUE((nd.box.min.array() <= nodes[c].box.min.array()).all());
        EXPECT_TRUE((nd.box.max.array() >= nodes[c].box.max.array()).all());
      }
      continue;
    }
    for (uint32_t k = 0; k < nd.primCount(); ++k) {
      const uint32_t p = bvh.primIndices()[nd.link + k];
      covered[nd.link + k]++;
      if (!disks) {
        const Vector3f pos = bvh.primitivePosition(p);
        EXPECT_TRUE((nd.box.min.array() <= pos.array()).all() && (nd.box.max.array() >= pos.array()).all());
      }
    }
  }
  for (int c : covered) ASSERT_EQ(c, 1);
  EXPECT_EQ(bvh.statistics(0).second, nodes.size());
}

struct NanoCloud {
  const MatrixXf& V;
  size_t kdtree_get_point_count() const { return size_t(V.cols()); }
  float kdtree_get_pt(size_t i, size_t d) const { return V(Eigen::Index(d), Eigen::Index(i)); }
  template <class B> bool kdtree_get_bbox(B&) const { return false; }
};

// The serial surface-area sweep as plainly as it can be put: every node sorts
// its run by each axis in turn (std::sort on (key, position) pairs by
// floatLess) and once more by the axis of the cheapest split. Fills the
// headers and links of the nodes in depth-first order and the leaves' points.
void plainSerialBuild(const MatrixXf& V, std::vector<BVHTreeNode>& nodes, std::vector<uint32_t>& prims) {
  const uint32_t n = uint32_t(V.cols());
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  prims.assign(n, 0);
  nodes.clear();
  const auto sortBy = [&](uint32_t* first, uint32_t m, int axis) {
    std::vector<std::pair<float, uint32_t>> keyed(m);
    for (uint32_t i = 0; i < m; ++i) keyed[i] = {V(axis, first[i]), first[i]};
    std::sort(keyed.begin(), keyed.end(), [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
      return floatLess(a.first, b.first);
    });
    for (uint32_t i = 0; i < m; ++i) first[i] = keyed[i].second;
  };
  struct Box {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    void expand(const MatrixXf& V, uint32_t p) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = V(a, p) < lo[a] ? V(a, p) : lo[a];
        hi[a] = hi[a] < V(a, p) ? V(a, p) : hi[a];
      }
    }
    float area() const {
      const float ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
      return 2.0f * ((ex * ey + ex * ez) + ez * ey);
    }
  };
  struct Run { uint32_t parent, offset, count; };
  std::vector<Run> pending{{INVALID, 0u, n}};
  while (!pending.empty()) {
    const Run r = pending.back();
    pending.pop_back();
    const uint32_t node = uint32_t(nodes.size());
    nodes.emplace_back();
    if (r.parent != INVALID) nodes[r.parent].link = node;
    uint32_t* const first = order.data() + r.offset;
    const uint32_t m = r.count;
    float bestCost = float(m), nodeArea = 0.0f;
    int64_t bestIndex = -1;
    int bestAxis = -1;
    std::vector<float> areas(m);
    for (int axis = 0; axis < 3; ++axis) {
      sortBy(first, m, axis);
      Box left, right;
      for (uint32_t i = 0; i < m; ++i) {
        left.expand(V, first[i]);
        areas[i] = left.area();
      }
      if (axis == 0) nodeArea = left.area();
      const float reciprocal = 1.0f / nodeArea;
      for (uint32_t i = m - 1; m > 1 && i >= 1; --i) {
        right.expand(V, first[i]);
        const float cost = 2.0f + reciprocal * (float(i) * areas[i - 1] + float(m - i) * right.area());
        if (bestCost > cost) {
          bestCost = cost;
          bestIndex = i;
          bestAxis = axis;
        }
      }
    }
    if (bestIndex == -1) {
      nodes[node].header = 2u * m + 1u;
      nodes[node].link = r.offset;
      std::copy_n(first, m, prims.begin() + r.offset);
      continue;
    }
    sortBy(first, m, bestAxis);
    const uint32_t L = uint32_t(bestIndex);
    pending.push_back({node, r.offset + L, m - L});
    pending.push_back({INVALID, r.offset, L});
  }
}

} // namespace

TEST(Bvh, SinglePrimitiveEmptyAndCoincidentPoints) {
  Cloud one(MatrixXf::Zero(3, 1));
  BVH a(&one.F, &one.V, &one.N, one.box);
  a.build();
  ASSERT_EQ(a.nodes().size(), 1u);
  EXPECT_EQ(a.nodes()[0].header, 3u);
  EXPECT_EQ(a.nodes()[0].link, 0u);
  EXPECT_EQ(a.statistics(0), std::make_pair(1.0f, 1u));

  Cloud none(MatrixXf(3, 0));
  BVH b(&none.F, &none.V, &none.N, none.box);
  b.build();
  EXPECT_TRUE(b.nodes().empty());
  float r = 1.0f;
  EXPECT_EQ(b.findNearest(Vector3f::Zero(), r), INVALID);
  std::vector<std::pair<float, uint32_t>> list{{1.0f, 1u}};
  b.findKNearest(Vector3f::Zero(), 3, r, list);
  EXPECT_TRUE(list.empty());

  // 100 points at one place: one leaf, and no point is another's neighbour.
  Cloud same(MatrixXf::Ones(3, 100));
  BVH c(&same.F, &same.V, &same.N, same.box);
  c.build();
  EXPECT_EQ(c.nodes().size(), 1u);
  r = 10.0f;
  EXPECT_EQ(c.findNearest(Vector3f::Ones(), r), INVALID);
  EXPECT_FLOAT_EQ(r, 10.0f);
  EXPECT_NE(c.findNearest(Vector3f::Ones(), r, true), INVALID);
}

TEST(Bvh, GridDiskRadiusAndDiskBoxes) {
  MatrixXf V(3, 400);
  for (int i = 0; i < 400; ++i) V.col(i) = Vector3f(0.5f * float(i % 20), 0.5f * float(i / 20), 0.0f);
  Cloud g(V);
  BVH bvh(&g.F, &g.V, &g.N, g.box);
  bvh.build();
  EXPECT_FLOAT_EQ(bvh.diskRadius, 1.5f);
  checkTree(bvh, g.V, true);
  // A leaf's box encloses the disks of its points (radius 1.5 in the plane).
  EXPECT_FLOAT_EQ(bvh.nodes()[0].box.min.x(), -1.5f);
  EXPECT_FLOAT_EQ(bvh.nodes()[0].box.max.y(), 9.5f + 1.5f);
}

TEST(Bvh, KNearestMatchesNanoflannAndBruteForce) {
  const MatrixXf P = remesher_test::spherePoints(5000, 0.01f, 5);
  Cloud cloud(P);
  BVH bvh(&cloud.F, &cloud.V, &cloud.N, cloud.box);
  bvh.build();
  checkTree(bvh, cloud.V, true);

  NanoCloud adaptor{cloud.V};
  using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, NanoCloud>, NanoCloud, 3>;
  Tree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  tree.buildIndex();

  std::vector<std::pair<float, uint32_t>> list;
  std::vector<uint32_t> within;
  for (uint32_t i = 0; i < 5000; i += 7) {
    const Vector3f p = cloud.V.col(i);
    float radius = 1.0f;
    bvh.findKNearest(p, 8, radius, list);
    ASSERT_EQ(list.size(), 8u);
    // nanoflann includes the point itself (distance 0): ask for 9.
    uint32_t idx[9];
    float dist[9];
    tree.knnSearch(p.data(), 9, idx, dist);
    std::vector<float> mine, theirs;
    for (auto& e : list) mine.push_back(e.first);
    for (int k = 1; k < 9; ++k) theirs.push_back(dist[k]);
    std::sort(mine.begin(), mine.end());
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(mine[k], theirs[k], 1e-9f) << i;
    EXPECT_FLOAT_EQ(radius * radius, mine.back());

    float nearest = std::numeric_limits<float>::infinity();
    const uint32_t best = bvh.findNearest(p, nearest);
    ASSERT_NE(best, INVALID);
    EXPECT_FLOAT_EQ(nearest * nearest, mine.front());

    bvh.findNearestWithRadius(p, 0.1f, within);
    uint32_t brute = 0;
    for (uint32_t j = 0; j < 5000; ++j) {
      const float d = (cloud.V.col(j) - p).squaredNorm();
      brute += d < 0.01f && d != 0.0f;
    }
    EXPECT_EQ(within.size(), brute);
  }
  // Fewer candidates than k: all of them, radius unchanged.
  float small = 1e-6f;
  bvh.findKNearest(cloud.V.col(0), 8, small, list);
  EXPECT_TRUE(list.empty());
  EXPECT_FLOAT_EQ(small, 1e-6f);
  // k = 0: empty list, radius unchanged.
  float r = 2.0f;
  bvh.findKNearest(cloud.V.col(0), 0, r, list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(r, 2.0f);
}

TEST(Bvh, NormalFilterAndTriangleMode) {
  // Two sheets 0.01 apart with opposite normals: the filtered search stays
  // on the query's sheet.
  MatrixXf V(3, 200), N(3, 200);
  for (int i = 0; i < 200; ++i) {
    const int k = i % 100;
    V.col(i) = Vector3f(0.1f * float(k % 10), 0.1f * float(k / 10), i < 100 ? 0.0f : 0.01f);
    N.col(i) = Vector3f(0, 0, i < 100 ? 1.0f : -1.0f);
  }
  MatrixXu F;
  BVH bvh(&F, &V, &N, compute_mesh_stats(F, V).bounds);
  bvh.build();
  std::vector<std::pair<float, uint32_t>> list;
  float r = 1.0f;
  bvh.findKNearest(V.col(55), N.col(55), 6, r, list, 30.0f);
  ASSERT_EQ(list.size(), 6u);
  for (auto& e : list) EXPECT_LT(e.second, 100u);

  const remesher_test::Mesh mesh = remesher_test::torus(40, 30);
  MatrixXf Nm = MatrixXf::Zero(3, mesh.V.cols());
  BVH tri(&mesh.F, &mesh.V, &Nm, compute_mesh_stats(mesh.F, mesh.V).bounds);
  tri.build();
  checkTree(tri, mesh.V, false);
  for (uint32_t f = 0; f < uint32_t(mesh.F.cols()); f += 37) {
    float rr = std::numeric_limits<float>::infinity();
    EXPECT_EQ(tri.findNearest(tri.primitivePosition(f), rr, true), f);
  }
}

TEST(Bvh, SameTreeOnAnyThreadCount) {
  const MatrixXf P = remesher_test::spherePoints(20000, 0.02f, 9);
  Cloud cloud(P);
  std::vector<BVHTreeNode> serialNodes;
  std::vector<uint32_t> serialIndices;
  float serialRadius;
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    BVH bvh(&cloud.F, &cloud.V, &cloud.N, cloud.box);
    bvh.build();
    serialNodes = bvh.nodes();
    serialIndices = bvh.primIndices();
    serialRadius = bvh.diskRadius;
  }
  BVH bvh(&cloud.F, &cloud.V, &cloud.N, cloud.box);
  bvh.build();
  EXPECT_EQ(bvh.diskRadius, serialRadius);
  EXPECT_EQ(bvh.primIndices(), serialIndices);
  ASSERT_EQ(bvh.nodes().size(), serialNodes.size());
  for (size_t i = 0; i < serialNodes.size(); ++i) {
    EXPECT_EQ(bvh.nodes()[i].header, serialNodes[i].header);
    EXPECT_EQ(bvh.nodes()[i].link, serialNodes[i].link);
    EXPECT_EQ(bvh.nodes()[i].box.min, serialNodes[i].box.min);
  }
}

// Triangle trees (and a point tree with many equal keys) built on 1, 2, 4
// and 7 threads: the binned splits run as tasks over chunks, and the serial
// subtrees are collected per thread, yet the nodes, their order and the
// primitive order are the same.
TEST(Bvh, TreesAreTheSameOnAnyThreadCount) {
  std::vector<remesher_test::Mesh> inputs;
  {
    // Small random triangles, a tenth of them repeated: equal keys.
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    remesher_test::Mesh soup{MatrixXu(3, 20000), MatrixXf(3, 60000)};
    for (uint32_t f = 0; f < 20000; ++f) {
      const Vector3f c(u(rng), u(rng), u(rng));
      for (uint32_t k = 0; k < 3; ++k) {
        soup.V.col(3 * f + k) = c + 0.02f * Vector3f(u(rng), u(rng), u(rng));
        soup.F(k, f) = f % 10 == 9 ? soup.F(k, f - 1) : 3 * f + k;
      }
    }
    inputs.push_back(soup);
  }
  inputs.push_back(remesher_test::grid(100));
  inputs.push_back(remesher_test::torus(100, 60));
  {
    // Points of a lattice, each twice.
    remesher_test::Mesh lattice{MatrixXu(3, 0), MatrixXf(3, 2 * 27 * 27 * 27)};
    for (uint32_t i = 0; i < 2 * 27 * 27 * 27; ++i) {
      const uint32_t j = i % (27 * 27 * 27);
      lattice.V.col(i) = Vector3f(float(j % 27), float(j / 27 % 27), float(j / 729));
    }
    inputs.push_back(lattice);
  }
  for (const remesher_test::Mesh& input : inputs) {
    SCOPED_TRACE(testing::Message() << input.F.cols() << " faces, " << input.V.cols() << " vertices");
    const MatrixXf N = Vector3f::UnitZ().replicate(1, input.V.cols());
    const AABB box = compute_mesh_stats(input.F, input.V).bounds;
    std::vector<BVHTreeNode> nodes;
    std::vector<uint32_t> indices;
    float radius = 0.0f;
    for (int threads : {1, 2, 4, 7}) {
      SCOPED_TRACE(threads);
      tbb::global_control c(tbb::global_control::max_allowed_parallelism, size_t(threads));
      BVH bvh(&input.F, &input.V, &N, box);
      bvh.build();
      if (threads == 1) {
        checkTree(bvh, input.V, input.F.size() == 0);
        nodes = bvh.nodes();
        indices = bvh.primIndices();
        radius = bvh.diskRadius;
        continue;
      }
      EXPECT_EQ(bvh.diskRadius, radius);
      ASSERT_EQ(bvh.primIndices(), indices);
      ASSERT_EQ(bvh.nodes().size(), nodes.size());
      for (size_t i = 0; i < nodes.size(); ++i) {
        const BVHTreeNode& a = bvh.nodes()[i];
        ASSERT_EQ(a.header, nodes[i].header) << "node " << i;
        ASSERT_EQ(a.link, nodes[i].link) << "node " << i;
        ASSERT_EQ(a.box.min, nodes[i].box.min) << "node " << i;
        ASSERT_EQ(a.box.max, nodes[i].box.max) << "node " << i;
      }
    }
  }
}

// Small clouds, built by the serial sweep alone, give the tree of the plain
// sweep that sorts every run on every axis: where an axis's keys are
// distinct the sweep reuses its parent's order instead, and where some are
// equal the order the sort leaves them in must be the one the plain sweep
// sees.
TEST(Bvh, SerialSweepMatchesSortingEveryRun) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_int_distribution<int> few(0, 2);
  struct Case {
    const char* name;
    MatrixXf V;
  };
  std::vector<Case> cases;
  const auto make = [&](const char* name, uint32_t n, auto point) {
    MatrixXf V(3, n);
    for (uint32_t i = 0; i < n; ++i) V.col(i) = point(i);
    cases.push_back({name, V});
  };
  make("distinct", 31, [&](uint32_t) { return Vector3f(u(rng), u(rng), u(rng)); });
  make("lattice", 27, [](uint32_t i) { return Vector3f(float(i % 3), float(i / 3 % 3), float(i / 9)); });
  make("x distinct, y and z of few values", 30, [&](uint32_t) { return Vector3f(u(rng), float(few(rng)), float(few(rng))); });
  make("x of few values, y and z distinct", 31, [&](uint32_t) { return Vector3f(float(few(rng)), u(rng), 4.0f * u(rng)); });
  make("points twice", 24, [&](uint32_t i) { return Vector3f(float(i % 12 % 5), 0.5f * float(i % 12 / 5), 0.25f * float(i % 12)); });
  // floatLess puts NaN after +inf and holds -0 and +0 equivalent, and so
  // NaNs of any sign.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
  const float specials[] = {nan, inf, -inf, tiny, -tiny, 0.0f, big, -big};
  make("x distinct with NaN, infinities and denormals", 31, [&](uint32_t i) {
    return Vector3f(i % 4 == 1 && i / 4 < 8 ? specials[i / 4] : u(rng), u(rng), u(rng));
  });
  // One equivalent pair among distinct x, and y and z all equal: the leaf
  // holds the points in the order the sort by x leaves them in.
  const float withZeros[] = {3.0f, 1.0f, 0.0f, -2.0f, 5.0f, -0.0f, 4.0f, -1.0f, 2.0f, 6.0f};
  make("x distinct but for +0 and -0", 10, [&](uint32_t i) { return Vector3f(withZeros[i], 0.0f, 0.0f); });
  const float withNaNs[] = {3.0f, 1.0f, nan, -2.0f, 5.0f, -nan, 4.0f, -1.0f, 2.0f, 6.0f};
  make("x distinct but for NaN and -NaN", 10, [&](uint32_t i) { return Vector3f(withNaNs[i], 0.0f, 0.0f); });
  // Coincident points: the binned split finds no cheaper boundary, and the
  // serial sweep sorts a run longer than the short ones it ranks.
  make("40 points at one place", 40, [](uint32_t) { return Vector3f(1.0f, 2.0f, 3.0f); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cloud cloud(c.V);
    BVH bvh(&cloud.F, &cloud.V, &cloud.N, cloud.box);
    bvh.build();
    std::vector<BVHTreeNode> nodes;
    std::vector<uint32_t> prims;
    plainSerialBuild(c.V, nodes, prims);
    EXPECT_EQ(bvh.primIndices(), prims);
    ASSERT_EQ(bvh.nodes().size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(bvh.nodes()[i].header, nodes[i].header) << "node " << i;
      EXPECT_EQ(bvh.nodes()[i].link, nodes[i].link) << "node " << i;
    }
  }
}

TEST(Bvh, DeepTreesKeepExactQueries) {
  // Points spaced by a growing factor make a chain-like tree: every split
  // peels a few points off the far end.
  MatrixXf V(3, 300);
  for (int i = 0; i < 300; ++i) V.col(i) = Vector3f(std::pow(1.15f, float(i)), 0.0f, 0.001f * float(i % 7));
  Cloud cloud(V);
  BVH bvh(&cloud.F, &cloud.V, &cloud.N, cloud.box);
  bvh.build();
  checkTree(bvh, cloud.V, true);
  // Depth of the tree: inner nodes on the way to the deepest leaf.
  std::vector<int> depth(bvh.nodes().size(), 0);
  int deepest = 0;
  for (size_t n = 0; n < bvh.nodes().size(); ++n) {
    deepest = std::max(deepest, depth[n]);
    if (!bvh.nodes()[n].isLeaf()) depth[n + 1] = depth[bvh.nodes()[n].link] = depth[n] + 1;
  }
  EXPECT_GT(deepest, 16);
  std::vector<std::pair<float, uint32_t>> list;
  for (int i = 0; i < 300; i += 13) {
    const Vector3f p = cloud.V.col(i);
    float r = std::numeric_limits<float>::infinity();
    bvh.findKNearest(p, 3, r, list);
    std::vector<float> brute;
    for (int j = 0; j < 300; ++j) {
      const float d = (cloud.V.col(j) - p).squaredNorm();
      if (d != 0.0f) brute.push_back(d);
    }
    std::sort(brute.begin(), brute.end());
    std::vector<float> mine;
    for (auto& e : list) mine.push_back(e.first);
    std::sort(mine.begin(), mine.end());
    ASSERT_EQ(mine.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mine[k], brute[k]) << i;
  }
}

// Point mode: after new normals (setNormalMatrix), positions moved in place
// (refitBoundingBoxes) or a new position matrix (setPositionMatrix, then a
// refit), the proximity queries answer for the current values, as brute
// force over them does.
// Also on a cloud large enough for the refit to split its top subtrees into
// tasks (sampled more sparsely there).
TEST(Bvh, PointQueriesFollowChangedPositionsAndNormals) {
  for (const uint32_t points : {3000u, 20000u}) {
    SCOPED_TRACE(points);
    const uint32_t stride = points > 3000 ? points / 150 : 7;
    Cloud c(remesher_test::spherePoints(points, 0.01f, 4));
    BVH bvh(&c.F, &c.V, &c.N, c.box);
    bvh.build();
    MatrixXf flipped = c.N, moved = c.V * 0.5f;
    for (Eigen::Index i = 0; i < flipped.cols(); i += 2) flipped.col(i) *= -1.0f;
    enum class Change { Normals, InPlace, NewMatrix };
    for (Change change : {Change::Normals, Change::InPlace, Change::NewMatrix}) {
      SCOPED_TRACE(int(change));
      const MatrixXf* V = &c.V;
      if (change == Change::Normals) {
        bvh.setNormalMatrix(&flipped);
      } else if (change == Change::InPlace) {
        c.V.row(0) *= 1.5f;
        bvh.refitBoundingBoxes();
      } else {
        bvh.setPositionMatrix(&moved);
        bvh.refitBoundingBoxes();
        V = &moved;
      }
      const MatrixXf& N = flipped;
      std::vector<std::pair<float, uint32_t>> list;
      checkTree(bvh, *V, true);
      for (uint32_t i = 0; i < uint32_t(V->cols()); i += stride) {
        const float radius = 0.2f;
        std::vector<float> expected;
        uint32_t nearest = INVALID;
        float nearestDistance = std::numeric_limits<float>::infinity();
        for (uint32_t j = 0; j < uint32_t(V->cols()); ++j) {
          const float d = (V->col(j) - V->col(i)).squaredNorm();
          if (d == 0.0f) continue;
          if (d < nearestDistance) nearestDistance = d, nearest = j;
          if (d < radius * radius && N.col(j).dot(N.col(i)) > std::cos(30.0f * float(M_PI) / 180.0f))
            expected.push_back(d);
        }
        std::sort(expected.begin(), expected.end());
        expected.resize(std::min<size_t>(expected.size(), 8));
        float r = radius;
        bvh.findKNearest(V->col(i), N.col(i), 8, r, list, 30.0f);
        std::vector<float> found;
        for (const auto& [d, j] : list) found.push_back(d);
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found.size(), expected.size()) << "point " << i;
        for (size_t s = 0; s < found.size(); ++s) ASSERT_NEAR(found[s], expected[s], 1e-6f * expected[s]) << i;
        float rr = std::numeric_limits<float>::infinity();
        const uint32_t got = bvh.findNearest(V->col(i), rr);
        ASSERT_NE(got, INVALID);
        ASSERT_NEAR((V->col(got) - V->col(i)).squaredNorm(), nearestDistance, 1e-6f * nearestDistance)
            << "point " << i << " nearest " << nearest;
      }
    }
  }
}

// The disk radius is 3 x the mean distance of each point to its nearest other
// point (points at distance 0 are not others; a point without another counts
// as nothing), whatever the cloud's shape.
TEST(Bvh, DiskRadiusIsThreeMeanNearestDistances) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  MatrixXf random(3, 2000);
  for (Eigen::Index i = 0; i < random.size(); ++i) random.data()[i] = u(rng);
  MatrixXf doubled = random;
  for (Eigen::Index i = 1; i < doubled.cols(); i += 3) doubled.col(i) = doubled.col(i - 1);
  MatrixXf line(3, 300);
  for (int i = 0; i < 300; ++i) line.col(i) = Vector3f(0.001f * float(i * i), 0.0f, 0.0f);
  MatrixXf pair(3, 2);
  pair << 0, 0, 0, 0, 0, 3;
  // 150 copies of one point among others: a leaf that no split divides.
  MatrixXf cluster = random.leftCols(500);
  for (Eigen::Index i = 0; i < 150; ++i) cluster.col(3 * i) = Vector3f(0.1f, 0.2f, 0.3f);
  for (const MatrixXf* points : {&random, &doubled, &line, &pair, &cluster}) {
    SCOPED_TRACE(points->cols());
    Cloud c(*points);
    BVH bvh(&c.F, &c.V, &c.N, c.box);
    bvh.build();
    double sum = 0.0;
    for (Eigen::Index i = 0; i < c.V.cols(); ++i) {
      float best = std::numeric_limits<float>::infinity();
      for (Eigen::Index j = 0; j < c.V.cols(); ++j) {
        const float d = (c.V.col(j) - c.V.col(i)).squaredNorm();
        if (d != 0.0f) best = std::min(best, d);
      }
      if (best < std::numeric_limits<float>::infinity()) sum += std::sqrt(best);
    }
    EXPECT_FLOAT_EQ(bvh.diskRadius, float(sum / double(c.V.cols())) * 3.0f);
  }
}

// Refitting one subtree (an inner node, a leaf) after its points moved out of
// its old bounds towards its sibling's points: the queries answer for the new
// positions, as brute force does.
TEST(Bvh, SubtreeRefitFollowsItsMovedPoints) {
  Cloud c(remesher_test::spherePoints(3000, 0.01f, 6));
  BVH bvh(&c.F, &c.V, &c.N, c.box);
  bvh.build();
  const auto& nodes = bvh.nodes();
  // The node at depth 4 along first children, and the leaf at the end of
  // the second children, each with its sibling.
  ASSERT_FALSE(nodes[3].isLeaf());
  std::vector<std::pair<uint32_t, uint32_t>> cases{{4u, nodes[3].link}};
  uint32_t parent = 0;
  while (!nodes[nodes[parent].link].isLeaf()) parent = nodes[parent].link;
  cases.emplace_back(nodes[parent].link, parent + 1);
  // The positions in primIndices under a node: from its first leaf to its last.
  const auto pointsOf = [&](uint32_t node) {
    uint32_t first = node, last = node;
    while (!nodes[first].isLeaf()) first = first + 1;
    while (!nodes[last].isLeaf()) last = nodes[last].link;
    return std::make_pair(nodes[first].link, nodes[last].link + nodes[last].primCount());
  };
  for (const auto& [node, sibling] : cases) {
    SCOPED_TRACE(node);
    const auto [begin, end] = pointsOf(node);
    const auto [siblingBegin, siblingEnd] = pointsOf(sibling);
    // Three quarters of the way to the centre of the sibling's points: within
    // the bounds of the parent and of every ancestor, mostly outside the
    // node's old ones.
    Vector3f centre = Vector3f::Zero();
    for (uint32_t j = siblingBegin; j < siblingEnd; ++j) centre += c.V.col(bvh.primIndices()[j]);
    centre /= float(siblingEnd - siblingBegin);
    for (uint32_t j = begin; j < end; ++j) {
      auto v = c.V.col(bvh.primIndices()[j]);
      v = centre + 0.25f * (Vector3f(v) - centre);
    }
    bvh.refitBoundingBoxes(node);
    std::vector<std::pair<float, uint32_t>> list;
    std::vector<uint32_t> within;
    for (uint32_t j = begin; j < end; ++j) {
      const uint32_t i = bvh.primIndices()[j];
      const float radius = 0.05f;
      std::vector<float> expected;
      uint32_t inside = 0;
      for (uint32_t m = 0; m < uint32_t(c.V.cols()); ++m) {
        const float d = (c.V.col(m) - c.V.col(i)).squaredNorm();
        if (d != 0.0f && d < radius * radius) expected.push_back(d), ++inside;
      }
      std::sort(expected.begin(), expected.end());
      expected.resize(std::min<size_t>(expected.size(), 6));
      float r = radius;
      bvh.findKNearest(c.V.col(i), 6, r, list);
      std::vector<float> found;
      for (const auto& [d, m] : list) found.push_back(d);
      std::sort(found.begin(), found.end());
      ASSERT_EQ(found.size(), expected.size()) << "point " << i;
      for (size_t s = 0; s < found.size(); ++s) ASSERT_NEAR(found[s], expected[s], 1e-6f * expected[s]) << i;
      bvh.findNearestWithRadius(c.V.col(i), radius, within);
      EXPECT_EQ(within.size(), inside) << "point " << i;
    }
  }
}
