// Mesh statistics, dual areas, vertex normals and the adjacency generators.
#include "remesher/Adjacency.h"
#include "remesher/DirectedEdges.h"
#include "remesher/MeshStats.h"
#include "remesher/Normals.h"

#include "MeshGenerators.h"
#include "geometry/VertexNormals.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <set>

using namespace instantMeshes;

namespace {

// Holds the directed edge tables of one mesh, filled on construction. It keeps no reference to the
// mesh, so later calls take F and V again and must be given the same ones; after an edit of F the
// tables no longer fit.
struct Dedge {
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  explicit Dedge(const remesher_test::Mesh& m) { build_dedge(m.F, m.V, V2E, E2E, boundary, nonManifold); }
};

} // namespace

TEST(MeshStats, SingleTriangleAndPointCloud) {
  MatrixXu F(3, 1);
  F << 0, 1, 2;
  MatrixXf V(3, 3);
  // Eigen's comma initialiser fills row by row, so the columns are the points (0,0,0), (1,0,0) and
  // (0,1,0): two edges of length 1, one of sqrt(2), area 0.5.
  V << 0, 1, 0, 0, 0, 1, 0, 0, 0;
  const MeshStats s = compute_mesh_stats(F, V, true);
  EXPECT_EQ(s.bounds.min, Vector3f(0, 0, 0));
  EXPECT_EQ(s.bounds.max, Vector3f(1, 1, 0));
  EXPECT_DOUBLE_EQ(s.surfaceArea, 0.5);
  EXPECT_FLOAT_EQ(float(s.maxEdgeLength), std::sqrt(2.0f));
  EXPECT_NEAR(s.meanEdgeLength, (2.0 + std::sqrt(2.0)) / 3.0, 1e-7);
  EXPECT_NEAR(s.centroid.x(), 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(s.centroid.y(), 1.0f / 3.0f, 1e-6f);

  // Without faces the edge and area figures stay exactly zero, and the centroid is the plain mean
  // of the points: x = (0 + 1 + 0) / 3.
  const MeshStats p = compute_mesh_stats(MatrixXu(), V, false);
  EXPECT_EQ(p.meanEdgeLength, 0.0);
  EXPECT_EQ(p.maxEdgeLength, 0.0);
  EXPECT_EQ(p.surfaceArea, 0.0);
  EXPECT_NEAR(p.centroid.x(), 1.0f / 3.0f, 1e-6f);
}

TEST(MeshStats, DeterministicOnAnyThreadCountAndDualAreasSumToArea) {
  remesher_test::Mesh mesh = remesher_test::sphere(60, 80);
  remesher_test::addNoise(mesh, 0.01f, 3);
  MeshStats one;
  {
    // The limit lasts only as long as this object, so the inner block must close before the second
    // run for that one to use more threads.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    one = compute_mesh_stats(mesh.F, mesh.V, true);
  }
  const MeshStats many = compute_mesh_stats(mesh.F, mesh.V, true);
  // The comparison is exact on purpose. Floating-point sums depend on the order of addition, so
  // equal bits show that the order does not follow the thread count.
  EXPECT_EQ(one.surfaceArea, many.surfaceArea);
  EXPECT_EQ(one.meanEdgeLength, many.meanEdgeLength);
  EXPECT_EQ(one.centroid, many.centroid);

  const Dedge d(mesh);
  VectorXf A;
  compute_dual_vertex_areas(mesh.F, mesh.V, d.V2E, d.E2E, d.nonManifold, A);
  // The areas are summed in double, because a float sum over thousands of vertices would add its
  // own rounding error to the compared value.
  EXPECT_NEAR(A.cast<double>().sum(), many.surfaceArea, 1e-4 * many.surfaceArea);

  // A boundary vertex sums only its own fan; a grid corner touching two
  // triangles gets a third of their area.
  const remesher_test::Mesh g = remesher_test::grid(3);
  const Dedge dg(g);
  compute_dual_vertex_areas(g.F, g.V, dg.V2E, dg.E2E, dg.nonManifold, A);
  // Vertex 0 lies on both halves of its unit square: (0.5 + 0.5) / 3 = 1/3. The whole 3 x 3 grid
  // covers 2 x 2 squares, hence the total of 4.
  EXPECT_NEAR(A[0], 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(A.sum(), 4.0f, 1e-5f);
}

TEST(Normals, FanWalkFaceLoopAndCreasesOnSphereAndCube) {
  const remesher_test::Mesh mesh = remesher_test::sphere(24, 32);
  const Dedge d(mesh);
  MatrixXf fan, loop, crease;
  generate_smooth_normals(mesh.F, mesh.V, d.V2E, d.E2E, d.nonManifold, fan);
  generate_smooth_normals(mesh.F, mesh.V, loop, true);
  std::set<uint32_t> creaseSet;
  // Neighbouring faces of this sphere turn by roughly 7.5 degrees between rings and 11 between
  // segments, far below 60, so no vertex counts as a crease and the result must match the smooth
  // normals.
  generate_crease_normals(mesh.F, mesh.V, d.V2E, d.E2E, d.boundary, d.nonManifold, 60.0f, crease, creaseSet);
  EXPECT_TRUE(creaseSet.empty());
  for (Eigen::Index i = 0; i < mesh.V.cols(); ++i) {
    const Vector3f radial = mesh.V.col(i).normalized();
    // A dot product of 0.995 allows about 5.7 degrees between the normal and the radius.
    EXPECT_GT(fan.col(i).dot(radial), 0.995f) << i;
    EXPECT_NEAR((fan.col(i) - loop.col(i)).norm(), 0.0f, 1e-5f);
    EXPECT_NEAR((fan.col(i) - crease.col(i)).norm(), 0.0f, 1e-6f);
  }

  // Cube: every corner meets three faces at right angles.
  MatrixXf V(3, 8);
  // The three low bits of i are the x, y and z coordinates, so corner 5 (binary 101) is (1, 0, 1).
  for (int i = 0; i < 8; ++i) V.col(i) = Vector3f(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
  MatrixXu F(3, 12);
  // Each column is one face and each row one corner slot. The first face is 0, 2, 3 in the plane z
  // = 0 and its winding gives the outward normal (0, 0, -1).
  F << 0, 0, 4, 4, 0, 0, 2, 2, 0, 0, 1, 1, //
      2, 3, 5, 7, 1, 5, 6, 7, 4, 6, 3, 7,  //
      3, 1, 7, 6, 5, 4, 7, 3, 6, 2, 7, 5;
  remesher_test::Mesh cube{F, V};
  const Dedge dc(cube);
  ASSERT_FALSE(dc.nonManifold.any());
  ASSERT_FALSE(dc.boundary.any());
  std::set<uint32_t> corners;
  MatrixXf Nc;
  // This overload only reports the crease vertices. The cube's 90 degree edges exceed the 30
  // degree limit, so all 8 corners are reported.
  generate_crease_normals(F, V, dc.V2E, dc.E2E, dc.boundary, dc.nonManifold, 30.0f, Nc, corners);
  EXPECT_EQ(corners.size(), 8u);
  std::map<uint32_t, uint32_t> split;
  MatrixXu Fs = F;
  MatrixXf Vs = V, Ns;
  // The overload with a map rewrites faces and vertices in place, hence the copies. The edge
  // tables still describe the unsplit cube. Each corner keeps one group and gains two vertices: 8
  // + 8 * 2 = 24, with 16 entries in the map.
  generate_crease_normals(Fs, Vs, dc.V2E, dc.E2E, dc.boundary, dc.nonManifold, 30.0f, Ns, split);
  EXPECT_EQ(Vs.cols(), 24); // every corner split into its three groups
  EXPECT_EQ(split.size(), 16u);
  // Positions are read through the rewritten indices, so a wrong index would show up as well as a
  // wrong normal. In the inner loop c is the corner number and hides the position c.
  for (Eigen::Index f = 0; f < Fs.cols(); ++f) {
    const Vector3f a = Vs.col(Fs(0, f)), b = Vs.col(Fs(1, f)), c = Vs.col(Fs(2, f));
    const Vector3f fn = (b - a).cross(c - a).normalized();
    for (int c = 0; c < 3; ++c) EXPECT_GT(Ns.col(Fs(c, f)).dot(fn), 0.9999f);
  }
  // Isolated vertex: fallback normal.
  MatrixXf V9(3, 9);
  V9 << V, Vector3f(5, 5, 5);
  remesher_test::Mesh withIsolated{F, V9};
  const Dedge di(withIsolated);
  MatrixXf Ni;
  generate_smooth_normals(F, V9, di.V2E, di.E2E, di.nonManifold, Ni);
  // Vertex 8 belongs to no face, so there is no face normal to sum and the fixed fallback is
  // expected.
  EXPECT_EQ(Vector3f(Ni.col(8)), Vector3f(1, 0, 0));
}

TEST(Adjacency, UniformFanCountsAndOrder) {
  const remesher_test::Mesh g = remesher_test::grid(4);
  const Dedge d(g);
  const AdjacencyMatrix adj = generate_adjacency_matrix_uniform(g.F, d.V2E, d.E2E, d.nonManifold);
  // Interior vertex 5 of a 4 x 4 grid: a closed fan of 6 triangles.
  EXPECT_EQ(adj[6] - adj[5], 6);
  // Corner 0 touches 2 triangles on the boundary: 3 links.
  EXPECT_EQ(adj[1] - adj[0], 3);
  // Symmetric on a manifold mesh, each link with weight 1.
  for (uint32_t i = 0; i < 16; ++i)
    for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
      EXPECT_EQ(l->weight, 1.0f);
      EXPECT_EQ(l->ivar, 0u);
      EXPECT_NE(std::find_if(adj[l->id], adj[l->id + 1], [&](const Link& b) { return b.id == i; }), adj[l->id + 1]);
    }
  // The first link is the vertex opposite the first walked edge.
  const uint32_t e0 = d.V2E[5];
  // A directed edge is numbered 3 * face + corner, so e0 / 3 is the face and % 3 the row within
  // it. dedge_prev_3 steps back one corner inside the same triangle.
  EXPECT_EQ(adj[5][0].id, g.F(dedge_prev_3(e0) % 3, e0 / 3));

  // Cotangent weights of a flat grid: interior diagonal links weigh 0,
  // axis-aligned ones 1.
  const AdjacencyMatrix cot = generate_adjacency_matrix_cotan(g.F, g.V, d.V2E, d.E2E, d.nonManifold);
  for (const Link* l = cot[5]; l != cot[6]; ++l) {
    const Vector3f delta = g.V.col(l->id) - g.V.col(5);
    // A diagonal neighbour is offset by (1, 1), so the sum is 2 and passes 1.5. The angles
    // opposite a diagonal are 90 degrees (cotangent 0), those opposite an axis-aligned link 45
    // degrees (cotangent 1 on both sides, mean 1).
    EXPECT_NEAR(l->weight, std::abs(delta.x()) + std::abs(delta.y()) > 1.5f ? 0.0f : 1.0f, 1e-6f);
  }
  // Zero vertices: one pointer, empty block.
  const AdjacencyMatrix none = generate_adjacency_matrix_uniform(MatrixXu(3, 0), VectorXu(), VectorXu(), VectorXb());
  EXPECT_EQ(none.linkCount(), 0u);
}

TEST(Adjacency, PointCloudNormalsAndSymmetricGraph) {
  MatrixXf V = remesher_test::spherePoints(3000, 0.002f);
  MatrixXu F;
  MeshStats stats = compute_mesh_stats(F, V, true);
  MatrixXf N;
  // N is still empty when its address is handed over; the next call fills it.
  BVH bvh(&F, &V, &N, stats.bounds);
  estimate_pointcloud_normals(V, N, bvh, stats, 10);
  // The dot product is signed, so a normal pointing inwards fails too; 0.95 allows about 18
  // degrees.
  for (Eigen::Index i = 0; i < V.cols(); ++i) EXPECT_GT(N.col(i).dot(V.col(i).normalized()), 0.95f) << i;
  const AdjacencyMatrix adj = generate_adjacency_matrix_pointcloud(V, N, &bvh, stats, 10, true);
  EXPECT_GT(stats.meanEdgeLength, 0.0);
  // A cloud has no faces to measure, so these figures start at zero and are estimated on the way
  // to the graph: the area is n discs with the mean edge length as radius, times 0.5.
  EXPECT_NEAR(stats.surfaceArea, 3000.0 * M_PI * stats.meanEdgeLength * stats.meanEdgeLength * 0.5, 1e-6);
  for (uint32_t i = 0; i < 3000; ++i) {
    EXPECT_GE(adj[i + 1] - adj[i], 3);
    for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
      ASSERT_NE(l->id, i);
      if (l != adj[i]) {
        ASSERT_LT((l - 1)->id, l->id); // sorted, no duplicate
      }
      ASSERT_NE(std::find_if(adj[l->id], adj[l->id + 1], [&](const Link& b) { return b.id == i; }), adj[l->id + 1]);
    }
  }
}

TEST(Adjacency, PointCloudDiscardsSmallClusters) {
  // 991 points on a sphere plus a far cluster of 9 (9 < 1 % of 1000), then
  // 990 plus a cluster of 10 (kept).
  for (const uint32_t cluster : {9u, 10u}) {
    const uint32_t main = 1000 - cluster;
    MatrixXf V(3, 1000);
    V.leftCols(main) = remesher_test::spherePoints(main);
    for (uint32_t c = 0; c < cluster; ++c) V.col(main + c) = Vector3f(10.0f + 0.05f * float(c), 10.0f, 10.0f);
    MatrixXu F;
    MeshStats stats = compute_mesh_stats(F, V, true);
    MatrixXf N;
    BVH bvh(&F, &V, &N, stats.bounds);
    estimate_pointcloud_normals(V, N, bvh, stats, 8);
    N.rightCols(cluster).colwise() = Vector3f(0, 0, 1); // the cluster is a line: give it one normal
    // The normals changed after the tree was built, so it is refitted from node 0 before the
    // neighbour search uses it.
    bvh.refitBoundingBoxes(0);
    const AdjacencyMatrix adj = generate_adjacency_matrix_pointcloud(V, N, &bvh, stats, 8, true);
    const bool discarded = cluster == 9;
    // A dropped point keeps its column, so the indices of the others hold. It is moved to x =
    // 1000000 and has an empty link range; point 999 is the last of the cluster.
    EXPECT_EQ(V(0, 999) == 1000000.0f, discarded);
    EXPECT_EQ(adj[1000] == adj[999], discarded);
  }
}

// The fan-walk normals against the geometry core's exact angle-weighted
// normals (no hard edges): the fast arc cosine keeps them within 2e-4 rad.
TEST(Normals, FanWalkMatchesExactAngleWeightedNormals) {
  const remesher_test::Mesh meshes[] = {remesher_test::bumpySphere(remesher_test::Size::Small),
                                        remesher_test::torus(40, 20), remesher_test::noisyTerrain(remesher_test::Size::Small)};
  for (const auto& mesh : meshes) {
    // The face count in a failure message tells which of the three meshes it came from.
    SCOPED_TRACE(mesh.F.cols());
    const Dedge d(mesh);
    MatrixXf N;
    generate_smooth_normals(mesh.F, mesh.V, d.V2E, d.E2E, d.nonManifold, N);
    tsn::UIntVector indices(std::vector<uint32_t>(mesh.F.data(), mesh.F.data() + mesh.F.size()));
    tsn::DoubleVector positions(std::vector<double>(mesh.V.data(), mesh.V.data() + mesh.V.size()));
    tsn::UIntVector normalIndices;
    tsn::DoubleVector normals;
    ASSERT_TRUE(tsn::computeNormalsAngleWeighted(indices, positions, normalIndices, normals, 180.0).ok());
    ASSERT_EQ(normalIndices.size(), indices.size());
    double worst = 0;
    for (size_t c = 0; c < indices.size(); ++c) {
      const uint32_t n = normalIndices.data()[c];
      // The reference normals are indexed per corner, ours per vertex, so the comparison runs over
      // corners.
      const Eigen::Vector3d exact(normals.data()[3 * n], normals.data()[3 * n + 1], normals.data()[3 * n + 2]);
      const Eigen::Vector3d ours = N.col(indices.data()[c]).cast<double>();
      // atan2 of the cross and dot products stays accurate for tiny angles and needs no unit
      // vectors. At 2e-4 rad the cosine is only 2e-8 below 1, too close for an arc cosine in
      // float.
      worst = std::max(worst, std::atan2(ours.cross(exact).norm(), ours.dot(exact)));
    }
    EXPECT_LT(worst, 2e-4);
  }
}
