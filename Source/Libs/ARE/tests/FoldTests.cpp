#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREFolds.h"
#include "ARE/AREShape.h"
#include "FoldTestMeshes.h"

namespace {

using namespace FoldTestMeshes;

std::shared_ptr<ARE::Shape> shapeOf(const Mesh& m) {
  auto shape = std::make_shared<ARE::Shape>();
  shape->setVertices(m.vertices);
  shape->setTriangleIndices(m.triangles);
  return shape;
}

Eigen::Vector3f vec(const std::vector<float>& v, std::size_t i) { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }

TEST(Folds, ADenseSmoothMeshHasFewFoldsWhereABoxKeepsItsEdges) {
  struct Case {
    std::string name;
    Mesh mesh;
    std::size_t triangles;
    std::size_t folds;
  };
  const std::vector<Case> cases = {
      {"cube", cube(), 12, 12},
      {"cube, faces split apart", splitApart(cube()), 12, 12},
      {"sphere", sphere(120, 64), 15120, 0},
      {"sphere, faces split apart", splitApart(sphere(120, 64)), 15120, 0},
      {"torus", torus(120, 64), 15360, 0},
      // 45 degrees between the sides: the 8 side edges and 16 rim edges stay.
      {"octagonal prism", prism(8), 32, 24},
      // 11.25 degrees between the sides: only the 64 rim edges stay.
      {"32-sided prism", prism(32), 128, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = shapeOf(c.mesh);
    ASSERT_EQ(c.mesh.triangles.size() / 3, c.triangles);
    const std::vector<ARE::FoldEdge> folds = ARE::findFolds(*shape, 30.0f);
    EXPECT_EQ(folds.size(), c.folds);
    for (const ARE::FoldEdge& fold : folds) EXPECT_GT((fold[1] - fold[0]).norm(), 0.0f);
  }
  // The cube's folds are its 12 unit-long edges, not a face's diagonal.
  for (const ARE::FoldEdge& fold : ARE::findFolds(*shapeOf(cube()), 30.0f))
    EXPECT_NEAR((fold[1] - fold[0]).norm(), 1.0f, 1e-6f);
  // An open box's rim is no fold: its 4 top edges go, its 8 others stay.
  // A bound under the sphere's facets (2.8 degrees between its rings)
  // makes most of their edges folds.
  Mesh open = cube();
  open.triangles.erase(open.triangles.begin() + 6, open.triangles.begin() + 12);
  EXPECT_EQ(ARE::findFolds(*shapeOf(open), 30.0f).size(), 8u);
  EXPECT_GT(ARE::findFolds(*shapeOf(sphere(120, 64)), 1.0f).size(), 10000u);
}

TEST(Folds, FoldShadingIsFlatOnEachSideOfAFoldAndSmoothElsewhere) {
  // Cube: every corner carries its own face's normal.
  const auto cubeShape = shapeOf(splitApart(cube()));
  const auto cubeFolded = ARE::makeFoldShadedShape(*cubeShape, 30.0f);
  ASSERT_EQ(cubeFolded->getVertexCount(), 36u);
  ASSERT_EQ(cubeFolded->getNormalCount(), 36u);
  for (std::size_t t = 0; t < 12; ++t) {
    const std::vector<float>& v = cubeFolded->getVertices();
    const Eigen::Vector3f face =
        (vec(v, 3 * t + 1) - vec(v, 3 * t)).cross(vec(v, 3 * t + 2) - vec(v, 3 * t)).normalized();
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR((vec(cubeFolded->getNormals(), 3 * t + k) - face).norm(), 0.0f, 1e-5f) << "triangle " << t;
  }
  // Sphere with its faces split apart: the corners at one point share one
  // normal, close to the outward radius.
  const auto sphereFolded = ARE::makeFoldShadedShape(*shapeOf(splitApart(sphere(120, 64))), 30.0f);
  const std::vector<float>& v = sphereFolded->getVertices();
  const std::vector<float>& n = sphereFolded->getNormals();
  ASSERT_EQ(sphereFolded->getNormalCount(), sphereFolded->getVertexCount());
  double worst = 0.0;
  for (std::size_t i = 0; i < sphereFolded->getVertexCount(); ++i)
    worst = std::max(worst, double((vec(n, i) - vec(v, i).normalized()).norm()));
  EXPECT_LT(worst, 0.01);
}

TEST(Folds, FoldShadingKeepsWhatFollowsTheVertices) {
  Mesh m = cube();
  auto shape = shapeOf(m);
  std::vector<float> uv, colors, normals;
  for (std::size_t i = 0; i < 8; ++i) {
    uv.insert(uv.end(), {float(i), 0.5f});
    colors.insert(colors.end(), {float(i), 0, 0, 1});
    // Given normals point inward: the shaded normals follow them.
    const Eigen::Vector3f inward = -(vec(m.vertices, i) - Eigen::Vector3f::Constant(0.5f)).normalized();
    normals.insert(normals.end(), {inward.x(), inward.y(), inward.z()});
  }
  shape->setTextureCoordinates(uv);
  shape->setColors(colors);
  shape->setNormals(normals);
  shape->setLineIndices({0, 7});
  shape->setWinding(ARE::Shape::Clockwise);
  const auto folded = ARE::makeFoldShadedShape(*shape, 30.0f);
  EXPECT_EQ(folded->getWinding(), ARE::Shape::Clockwise);
  ASSERT_EQ(folded->getVertexCount(), 36u + 8u);
  ASSERT_EQ(folded->getTextureCoordinateCount(), 44u);
  ASSERT_EQ(folded->getColorCount(), 44u);
  for (std::size_t c = 0; c < 36; ++c) {
    const uint32_t original = m.triangles[c];
    EXPECT_EQ(folded->getTriangleIndices()[c], c);
    EXPECT_EQ(vec(folded->getVertices(), c), vec(m.vertices, original));
    EXPECT_EQ(folded->getTextureCoordinates()[2 * c], float(original));
    EXPECT_EQ(folded->getColors()[4 * c], float(original));
    EXPECT_LT(vec(folded->getNormals(), c).dot(vec(m.vertices, original) - Eigen::Vector3f::Constant(0.5f)), 0.0f);
  }
  ASSERT_EQ(folded->getLineIndices().size(), 2u);
  EXPECT_EQ(vec(folded->getVertices(), folded->getLineIndices()[0]), vec(m.vertices, 0));
  EXPECT_EQ(vec(folded->getVertices(), folded->getLineIndices()[1]), vec(m.vertices, 7));
  EXPECT_EQ(folded->getBoundingBox(), shape->getBoundingBox());
}

}  // namespace
