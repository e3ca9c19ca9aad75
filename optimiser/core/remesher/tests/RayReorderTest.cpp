// The BVH's ray queries against exact cases and against Embree on random
// rays, and the mesh reordering and vertex replication.

#include "remesher/Bvh.h"
#include "remesher/Reorder.h"

#include "MeshGenerators.h"

#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace instantMeshes;

namespace {

struct Triangles {
  MatrixXu F;
  MatrixXf V, N;
  std::unique_ptr<BVH> bvh;
  explicit Triangles(MatrixXu F_, MatrixXf V_) : F(std::move(F_)), V(std::move(V_)) {
    AABB box;
    for (Eigen::Index i = 0; i < V.cols(); ++i) box.expandBy(Vector3f(V.col(i)));
    bvh = std::make_unique<BVH>(&F, &V, &N, box);
    bvh->build();
  }
};

Triangles unitTriangle() {
  MatrixXu F(3, 1);
  F.col(0) << 0, 1, 2;
  MatrixXf V(3, 3);
  V.col(0) = Vector3f(0, 0, 0);
  V.col(1) = Vector3f(1, 0, 0);
  V.col(2) = Vector3f(0, 1, 0);
  return Triangles(F, V);
}

} // namespace

TEST(BvhRay, ExactCases) {
  Triangles t = unitTriangle();
  uint32_t prim = 77;
  float hit = 5.0f;
  struct Case {
    Ray ray;
    bool hits;
    float t;
  } cases[] = {
      {Ray({0.25f, 0.25f, 1}, {0, 0, -1}, 0, 10), true, 1.0f},
      {Ray({0.25f, 0.25f, -1}, {0, 0, 2}, 0, 10), true, 0.5f},          // back side
      {Ray({0.25f, 0.25f, 1}, {1, 0, 0}, 0, 10), false, 0},             // parallel: det 0
      {Ray({0.5f, 0.0f, 1}, {0, 0, -1}, 0, 10), true, 1.0f},            // on an edge
      {Ray({0.5f, 0.5f, 1}, {0, 0, -1}, 0, 10), true, 1.0f},            // on the hypotenuse
      {Ray({0.25f, 0.25f, 1}, {0, 0, -1}, 1.0f, 10), true, 1.0f},       // t = tMin
      {Ray({0.25f, 0.25f, 1}, {0, 0, -1}, 0, 1.0f), true, 1.0f},        // t = tMax
      {Ray({0.25f, 0.25f, 1}, {0, 0, -1}, 0, 0.999f), false, 0},
      {Ray({0.25f, 2.0f, 1}, {0, 0, -1}, 0, 10), false, 0},             // zero components, outside the slab
  };
  for (const Case& c : cases) {
    prim = 77;
    EXPECT_EQ(t.bvh->rayIntersect(c.ray, prim, hit), c.hits) << c.ray.origin.transpose();
    EXPECT_EQ(t.bvh->rayIntersect(c.ray), c.hits);
    if (c.hits) {
      EXPECT_EQ(prim, 0u);
      EXPECT_FLOAT_EQ(hit, c.t);
    } else {
      EXPECT_EQ(prim, 77u);
      EXPECT_EQ(hit, std::numeric_limits<float>::infinity());
    }
  }

  // No nodes: nothing is written.
  MatrixXu F(3, 0);
  MatrixXf V(3, 0), N;
  BVH empty(&F, &V, &N, AABB());
  hit = 5.0f;
  prim = 77;
  EXPECT_FALSE(empty.rayIntersect(Ray({0, 0, 1}, {0, 0, -1}, 0, 10), prim, hit));
  EXPECT_FALSE(empty.rayIntersect(Ray({0, 0, 1}, {0, 0, -1}, 0, 10)));
  EXPECT_EQ(hit, 5.0f);
  EXPECT_EQ(prim, 77u);
}

TEST(BvhRay, DisksOfAPointSet) {
  MatrixXu F(3, 0);
  MatrixXf V(3, 2), N(3, 2);
  V.col(0) = Vector3f(0, 0, 0);
  V.col(1) = Vector3f(0, 0, 1);
  N.col(0) = N.col(1) = Vector3f(0, 0, 1);
  BVH bvh(&F, &V, &N, AABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 2)));
  bvh.build();
  bvh.diskRadius = 0.5f;
  bvh.refitBoundingBoxes();
  uint32_t prim = 9;
  float t = 0;
  std::pair<float, float> uv{3, 3};
  EXPECT_TRUE(bvh.rayIntersect(Ray({0.1f, 0, 5}, {0, 0, -1}, 0, 10), prim, t, &uv));
  EXPECT_EQ(uv, std::make_pair(0.0f, 0.0f));
  EXPECT_FALSE(bvh.rayIntersect(Ray({0.1f, 0, 5}, {1, 0, 0}, 0, 10), prim, t)); // perpendicular to the normals
  EXPECT_FALSE(bvh.rayIntersectDisk(Ray({0.1f, 0, 5}, {1, 0, 0}, 0, 10), 0, t));
  // The disk test itself places no condition on t.
  EXPECT_TRUE(bvh.rayIntersectDisk(Ray({0.1f, 0, 5}, {0, 0, 1}, 0, 1), 0, t));
  EXPECT_FLOAT_EQ(t, -5.0f);
}

TEST(BvhRay, NearestHitAgreesWithEmbree) {
  const remesher_test::Mesh mesh = remesher_test::icosphere(
#if defined(KW_TEST_SANITIZED)
      4
#else
      5
#endif
  );
  Triangles t(mesh.F, mesh.V);
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  float* vb = static_cast<float*>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), t.V.cols()));
  std::copy(t.V.data(), t.V.data() + t.V.size(), vb);
  uint32_t* ib = static_cast<uint32_t*>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), t.F.cols()));
  std::copy(t.F.data(), t.F.data() + t.F.size(), ib);
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f), range(0.0f, 3.0f);
  const int rays = 20000;
  int disagreements = 0, hits = 0;
  for (int r = 0; r < rays; ++r) {
    const Vector3f o(u(rng), u(rng), u(rng));
    Vector3f d(u(rng), u(rng), u(rng));
    const float lo = range(rng) * 0.3f, hi = lo + range(rng);
    uint32_t prim = INVALID;
    float hit = 0;
    const bool ours = t.bvh->rayIntersect(Ray(o, d, lo, hi), prim, hit);
    RTCRayHit rh;
    rh.ray.org_x = o.x(), rh.ray.org_y = o.y(), rh.ray.org_z = o.z();
    rh.ray.dir_x = d.x(), rh.ray.dir_y = d.y(), rh.ray.dir_z = d.z();
    rh.ray.tnear = lo;
    rh.ray.tfar = hi;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.flags = 0;
    rh.ray.time = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    const bool theirs = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    hits += ours;
    if (ours != theirs || (ours && std::abs(hit - rh.ray.tfar) > 1e-5f * std::max(1.0f, hit))) {
      // Rays grazing an edge may go either way in either test.
      const bool grazing = ours ? (rh.hit.u < 1e-6f || rh.hit.v < 1e-6f || rh.hit.u + rh.hit.v > 1 - 1e-6f) : true;
      if (!grazing) ++disagreements;
    }
  }
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  EXPECT_GT(hits, rays / 10);
  EXPECT_LE(disagreements, rays / 5000);
}

// On a flat lattice with integer corners every box test is exact, so the
// Part's walk finds every triangle hit in the range: the nearest hit is the
// smallest t, and of equal t (rays through shared edges and corners) the
// triangle latest in leaf order, since every later hit at the same t
// replaces the one before. Rays along the plane (a zero determinant) miss,
// and zero direction components take the flat-axis path of the box test.
TEST(BvhRay, LatticeTiesTakeTheLastHitInLeafOrder) {
  const remesher_test::Mesh grid = remesher_test::grid(16);
  Triangles t(grid.F, grid.V);
  std::vector<uint32_t> leafOrder(size_t(t.F.cols()));
  for (size_t j = 0; j < t.bvh->primIndices().size(); ++j) leafOrder[t.bvh->primIndices()[j]] = uint32_t(j);
  std::mt19937 rng(3);
  int ties = 0;
  for (int r = 0; r < 3000; ++r) {
    const float x = float(rng() % 32) * 0.5f, y = float(rng() % 32) * 0.5f;
    Ray ray;
    switch (r % 4) {
    case 0: ray = Ray({x, y, 1.0f}, {0, 0, -1}, 0.0f, 2.0f); break;
    case 1: ray = Ray({x, y, -2.0f}, {0, 0, 1}, 0.0f, 2.0f); break; // hits at t = tMax
    case 2: ray = Ray({x - 1.0f, y - 0.5f, 2.0f}, {1.0f, 0.5f, -2.0f}, 0.0f, 5.0f); break;
    default: ray = Ray({x, y, 0.0f}, {1.0f, float(r % 3) - 1.0f, 0.0f}, 0.0f, 5.0f); break; // in the plane
    }
    float best = std::numeric_limits<float>::infinity();
    uint32_t expected = INVALID;
    std::pair<float, float> expectedUv;
    int atBest = 0;
    for (uint32_t f = 0; f < uint32_t(t.F.cols()); ++f) {
      float hit;
      std::pair<float, float> uv;
      if (!t.bvh->rayIntersectTri(ray, f, hit, uv)) continue;
      if (hit < best) {
        best = hit, expected = f, expectedUv = uv, atBest = 1;
      } else if (hit == best) {
        ++atBest;
        if (leafOrder[f] > leafOrder[expected]) expected = f, expectedUv = uv;
      }
    }
    ties += atBest > 1;
    uint32_t prim = INVALID;
    float hit = -1.0f;
    std::pair<float, float> uv{-1.0f, -1.0f};
    ASSERT_EQ(t.bvh->rayIntersect(ray, prim, hit, &uv), expected != INVALID) << r;
    EXPECT_EQ(t.bvh->rayIntersect(ray), expected != INVALID) << r;
    EXPECT_EQ(hit, best) << r;
    if (expected == INVALID) {
      EXPECT_EQ(prim, INVALID) << r;
      continue;
    }
    EXPECT_EQ(prim, expected) << r;
    EXPECT_EQ(uv, expectedUv) << r;
  }
  EXPECT_GT(ties, 1000);
}

// The walks read the triangles from a copy taken at the build; once a
// matrix is re-pointed they read the matrices, so a face whose corners
// changed (within the old boxes) answers for its new corners.
TEST(BvhRay, RepointedMatricesAreRead) {
  MatrixXu F(3, 2);
  F.col(0) << 0, 1, 2;
  F.col(1) << 3, 4, 5;
  MatrixXf V(3, 6);
  V.col(0) = Vector3f(0, 0, 0), V.col(1) = Vector3f(1, 0, 0), V.col(2) = Vector3f(0, 1, 0);
  V.col(3) = Vector3f(0, 0, 1), V.col(4) = Vector3f(1, 0, 1), V.col(5) = Vector3f(0, 1, 1);
  Triangles t(F, V);
  const Ray down({0.1f, 0.1f, 3.0f}, {0, 0, -1}, 0.0f, 10.0f);
  uint32_t prim = INVALID;
  float hit = 0;
  std::pair<float, float> uv;
  ASSERT_TRUE(t.bvh->rayIntersect(down, prim, hit, &uv));
  EXPECT_EQ(prim, 1u);
  EXPECT_EQ(hit, 2.0f);
  EXPECT_FLOAT_EQ(uv.first, 0.1f);

  // The upper triangle shrinks towards its corner (1, 0, 1): the ray now
  // passes it and meets the lower one.
  MatrixXf shrunk = t.V;
  shrunk.col(3) = Vector3f(0.5f, 0, 1), shrunk.col(5) = Vector3f(0.5f, 0.5f, 1);
  t.bvh->setPositionMatrix(&shrunk);
  ASSERT_TRUE(t.bvh->rayIntersect(down, prim, hit, &uv));
  EXPECT_EQ(prim, 0u);
  EXPECT_EQ(hit, 3.0f);
  t.bvh->setPositionMatrix(&t.V);

  // The same corners in another order give other barycentrics.
  MatrixXu turned = t.F;
  turned.col(1) << 4, 5, 3;
  t.bvh->setFaceMatrix(&turned);
  ASSERT_TRUE(t.bvh->rayIntersect(down, prim, hit, &uv));
  EXPECT_EQ(prim, 1u);
  EXPECT_FLOAT_EQ(uv.first, 0.1f);
  EXPECT_FLOAT_EQ(uv.second, 0.8f);
}

// Triangles across the x axis at exponentially growing distances make a deep,
// chain-like tree: rays along the axis meet every box, so many nodes wait on
// the stack at once, and the nearest hit is still the brute-force one.
TEST(BvhRay, DeepTreesKeepTheNearestHit) {
  const int n = 400;
  MatrixXu F(3, n);
  MatrixXf V(3, 3 * n);
  for (int i = 0; i < n; ++i) {
    const float x = std::pow(1.2f, float(i));
    V.col(3 * i) = Vector3f(x, -1, -1), V.col(3 * i + 1) = Vector3f(x, 2, -1), V.col(3 * i + 2) = Vector3f(x, -1, 2);
    F.col(i) << 3 * i, 3 * i + 1, 3 * i + 2;
  }
  Triangles t(F, V);
  std::vector<int> depth(t.bvh->nodes().size(), 0);
  int deepest = 0;
  for (size_t k = 0; k < t.bvh->nodes().size(); ++k) {
    deepest = std::max(deepest, depth[k]);
    if (!t.bvh->nodes()[k].isLeaf()) depth[k + 1] = depth[t.bvh->nodes()[k].link] = depth[k] + 1;
  }
  EXPECT_GT(deepest, 32);
  for (int i = -1; i < n; i += 11) {
    const float from = i < 0 ? 0.0f : std::pow(1.2f, float(i)) * 1.1f;
    for (const float dir : {1.0f, -1.0f}) {
      const Ray ray({from, 0.1f, 0.2f}, {dir * from + (dir > 0 ? 1.0f : 0.0f), 0, 0}, 0.0f, 1e30f);
      float best = std::numeric_limits<float>::infinity();
      uint32_t expected = INVALID;
      for (uint32_t f = 0; f < uint32_t(n); ++f) {
        float hit;
        std::pair<float, float> uv;
        if (t.bvh->rayIntersectTri(ray, f, hit, uv) && hit <= best) best = hit, expected = f;
      }
      uint32_t prim = INVALID;
      float hit = 0;
      ASSERT_EQ(t.bvh->rayIntersect(ray, prim, hit), expected != INVALID) << i << " " << dir;
      EXPECT_EQ(prim, expected) << i << " " << dir;
      EXPECT_EQ(hit, best) << i << " " << dir;
    }
  }
}

TEST(Reorder, BreadthFirstFacesAndFirstUseVertices) {
  auto matrixOf = [](std::vector<std::vector<float>> cols) {
    MatrixXf m(3, Eigen::Index(cols.size()));
    for (size_t c = 0; c < cols.size(); ++c) m.col(Eigen::Index(c)) = Vector3f(cols[c][0], cols[c][1], cols[c][2]);
    return m;
  };
  {
    MatrixXu F(3, 2);
    F.col(0) << 0, 1, 2;
    F.col(1) << 2, 1, 3;
    std::vector<MatrixXf> vertex{matrixOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})};
    std::vector<MatrixXf> face{matrixOf({{10, 0, 0}, {11, 0, 0}})};
    std::vector<std::pair<std::string, float>> reports;
    reorder_mesh(F, vertex, face, [&](const std::string& s, float f) { reports.emplace_back(s, f); });
    EXPECT_EQ(F.col(0), Eigen::Vector3<uint32_t>(0, 1, 2));
    EXPECT_EQ(F.col(1), Eigen::Vector3<uint32_t>(3, 1, 0));
    EXPECT_EQ(vertex[0].col(0), Vector3f(0, 1, 0)); // old vertex 2
    EXPECT_EQ(vertex[0].col(3), Vector3f(0, 0, 0)); // old vertex 0
    EXPECT_EQ(face[0](0, 0), 11.0f);
    // Progress after each face while the unvisited count is a multiple of
    // 10,000: here 0 after both faces (the second was taken from the set
    // when the first was visited).
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& [text, fraction] : reports) {
      EXPECT_EQ(text, "Reordering mesh indices");
      EXPECT_EQ(fraction, 1.0f);
    }

    std::vector<MatrixXf> copied{matrixOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})};
    MatrixXu G(3, 2);
    G.col(0) << 0, 1, 2;
    G.col(1) << 2, 1, 3;
    replicate_vertices(G, copied);
    EXPECT_EQ(copied[0].cols(), 6);
    EXPECT_EQ(G.col(1), Eigen::Vector3<uint32_t>(3, 4, 5));
    EXPECT_EQ(copied[0].col(3), Vector3f(0, 1, 0));
    EXPECT_EQ(copied[0].col(5), Vector3f(1, 1, 0));
  }
  {
    // Two separate triangles and an unused vertex 6.
    MatrixXu F(3, 2);
    F.col(0) << 0, 1, 2;
    F.col(1) << 3, 4, 5;
    std::vector<MatrixXf> vertex{MatrixXf::Random(3, 7)};
    const MatrixXf before = vertex[0];
    std::vector<MatrixXf> face;
    reorder_mesh(F, vertex, face);
    EXPECT_EQ(F.col(0), Eigen::Vector3<uint32_t>(0, 1, 2));
    EXPECT_EQ(vertex[0].cols(), 6);
    EXPECT_EQ(vertex[0].col(0), before.col(3));
    EXPECT_EQ(vertex[0].col(3), before.col(0));
  }
  {
    MatrixXu F(3, 0);
    std::vector<MatrixXf> vertex{MatrixXf::Random(3, 3)}, face{MatrixXf(3, 0)};
    reorder_mesh(F, vertex, face);
    EXPECT_EQ(vertex[0].cols(), 0);
  }
  {
    MatrixXu F(3, 1);
    F.col(0) << 0, 1, 2;
    std::vector<MatrixXf> vertex{MatrixXf::Random(3, 3), MatrixXf::Random(3, 2)}, face;
    const MatrixXu before = F;
    try {
      reorder_mesh(F, vertex, face);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "reorder_mesh: inconsistent input!");
    }
    EXPECT_EQ(F, before);
  }
}
