// The remesh driver's decisions: the target edge length, the point-cloud
// route, subdivision, boundary constraints and the smoothing's hierarchy.
#include "remesher/Driver.h"
#include "remesher/Hierarchy.h"
#include "remesher/Preparation.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>

using namespace instantMeshes;
using remesher_test::Mesh;

// The expected lengths follow from the area of 1600. A quad target of n faces gives sqrt(1600 /
// n), so 400 faces give 2. For posy 3, 100 vertices count as 200 triangles of area 8, and the
// equilateral edge is 2 * sqrt(8 / sqrt(3)), about 4.30.
TEST(Driver, TargetEdgeLength) {
  MeshStats stats;
  stats.surfaceArea = 1600.0;
  struct Case {
    float scale;
    int faceCount, vertexCount, posy;
    float expected;
  } cases[] = {
      {0.25f, 100, 100, 4, 0.25f},                                   // a positive scale is kept
      {-1, -1, -1, 4, std::sqrt(float(1600.0 / 100))},               // 1600 vertices: vertex target 100
      {-1, -1, 100, 3, 2 * std::sqrt(float(1600.0 / 200) * 0.57735026f)},
      {-1, 400, -1, 4, 2.0f},                                        // the face target first
      {-1, 0, 0, 4, -1.0f},                                          // no target: kept as given
  };
  for (const Case& c : cases) {
    PrepareOptions o;
    o.scale = c.scale;
    o.faceCount = c.faceCount;
    o.vertexCount = c.vertexCount;
    o.posy = c.posy;
    EXPECT_FLOAT_EQ(targetScale(stats, 1600, o), c.expected) << c.faceCount << " " << c.vertexCount;
  }
}

TEST(Driver, RoutesConstraintsSubdivisionAndHierarchies) {
  // The fields up to scale are input; the four flags after it are the decisions expected in
  // ProcessInfo.
  struct Case {
    const char* name;
    Mesh mesh;
    bool align;
    int smooth;
    float scale;
    bool cloud, subdivided, bvh, constrained;
  };
  Mesh cloud;
  cloud.V = remesher_test::spherePoints(600);
  // Three rows but no columns: the absence of faces selects the point-cloud route.
  cloud.F.resize(3, 0);
  Mesh stretched = remesher_test::grid(12);
  stretched.V.col(0) = Vector3f(-8, -8, 0); // one corner far out: its edges are over twice the mean
  Case cases[] = {
      {"point cloud with alignment", cloud, true, 2, -1, true, false, false, false},
      {"closed mesh with alignment", remesher_test::icosphere(2), true, 2, 5.0f, false, false, true, false},
      {"open grid with alignment", remesher_test::grid(12), true, 0, 4.0f, false, false, false, true},
      {"grid with a far corner, large scale", stretched, false, 0, 100.0f, false, true, false, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // process() empties F and V, so each run gets its own copies.
    MatrixXu F = c.mesh.F, Fout;
    MatrixXf V = c.mesh.V, Vout;
    ProcessInfo info;
    process(F, V, Fout, Vout, 4, 4, c.scale, 100, -1, -1.0f, true, c.align, c.smooth, 10, true, true, &info);
    EXPECT_EQ(info.pointCloud, c.cloud);
    EXPECT_EQ(info.subdivided, c.subdivided);
    // Smoothing alone does not bring a BVH: the cloud also asks for 2 steps but has no faces.
    EXPECT_EQ(info.extractionBvh, c.bvh);
    // Needs both alignment and an open border: the closed sphere has no border, and the stretched
    // grid has alignment off.
    EXPECT_EQ(info.constrainedVertices > 0, c.constrained);
    // The cloud passes -1, so its scale is derived and has no fixed value to compare.
    if (c.scale > 0) EXPECT_EQ(info.scale, c.scale);
    EXPECT_EQ(F.size(), 0);
    EXPECT_EQ(V.size(), 0);
    EXPECT_EQ(Fout.rows(), 4);
  }
}

TEST(Driver, RefusesSymmetryPairsBeforeAnyWork) {
  const Mesh mesh = remesher_test::icosphere(1);
  // Each pair mixes a hexagonal symmetry with a square one, once in either direction.
  for (auto [rosy, posy] : {std::pair{6, 4}, std::pair{4, 3}}) {
    SCOPED_TRACE(testing::Message() << "rosy " << rosy << " posy " << posy);
    MatrixXu F = mesh.F, Fout;
    MatrixXf V = mesh.V, Vout;
    // The throw has to come before the input is consumed, or the caller would lose the mesh along
    // with the result.
    EXPECT_THROW(process(F, V, Fout, Vout, rosy, posy, -1, 100, -1, -1.0f, true, false, 0, 10, true, true),
                 std::runtime_error);
    EXPECT_EQ(F, mesh.F); // not moved into a hierarchy
    EXPECT_EQ(V, mesh.V);
    EXPECT_EQ(Fout.size(), 0);
  }
}
