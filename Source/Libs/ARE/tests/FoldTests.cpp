#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREFolds.h"
#include "ARE/AREShape.h"

namespace {

struct Mesh {
  std::vector<float> vertices;
  std::vector<uint32_t> triangles;
};

uint32_t addVertex(Mesh& m, const Eigen::Vector3f& p) {
  m.vertices.insert(m.vertices.end(), {p.x(), p.y(), p.z()});
  return uint32_t(m.vertices.size() / 3 - 1);
}

void addQuad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m.triangles.insert(m.triangles.end(), {a, b, c, a, c, d});
}

// A unit cube of 8 shared vertices and 12 outward (counter-clockwise) triangles.
Mesh cube() {
  Mesh m;
  for (int i = 0; i < 8; ++i) addVertex(m, Eigen::Vector3f(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  addQuad(m, 0, 2, 3, 1);  // z = 0
  addQuad(m, 4, 5, 7, 6);  // z = 1
  addQuad(m, 0, 1, 5, 4);  // y = 0
  addQuad(m, 2, 6, 7, 3);  // y = 1
  addQuad(m, 0, 4, 6, 2);  // x = 0
  addQuad(m, 1, 3, 7, 5);  // x = 1
  return m;
}

// A sphere of `slices` x `stacks` (2 * slices * (stacks - 1) triangles).
Mesh sphere(int slices, int stacks) {
  Mesh m;
  const uint32_t north = addVertex(m, Eigen::Vector3f(0, 0, 1));
  for (int j = 1; j < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      const float theta = float(M_PI) * j / stacks, phi = 2.0f * float(M_PI) * i / slices;
      addVertex(m, Eigen::Vector3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)));
    }
  const uint32_t south = addVertex(m, Eigen::Vector3f(0, 0, -1));
  const auto at = [&](int j, int i) { return uint32_t(1 + (j - 1) * slices + (i % slices)); };
  for (int i = 0; i < slices; ++i) {
    m.triangles.insert(m.triangles.end(), {north, at(1, i), at(1, i + 1)});
    m.triangles.insert(m.triangles.end(), {south, at(stacks - 1, i + 1), at(stacks - 1, i)});
  }
  for (int j = 1; j + 1 < stacks; ++j)
    for (int i = 0; i < slices; ++i) addQuad(m, at(j, i), at(j + 1, i), at(j + 1, i + 1), at(j, i + 1));
  return m;
}

// A torus of `around` x `tube` quads (radii 1 and 0.3).
Mesh torus(int around, int tube) {
  Mesh m;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const float u = 2.0f * float(M_PI) * i / around, v = 2.0f * float(M_PI) * j / tube;
      const float r = 1.0f + 0.3f * std::cos(v);
      addVertex(m, Eigen::Vector3f(r * std::cos(u), r * std::sin(u), 0.3f * std::sin(v)));
    }
  const auto at = [&](int i, int j) { return uint32_t((i % around) * tube + (j % tube)); };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) addQuad(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  return m;
}

// A closed prism of `sides` faces about z (caps as fans about their centres).
Mesh prism(int sides) {
  Mesh m;
  for (int i = 0; i < sides; ++i)
    for (const float z : {0.0f, 1.0f}) {
      const float phi = 2.0f * float(M_PI) * i / sides;
      addVertex(m, Eigen::Vector3f(std::cos(phi), std::sin(phi), z));
    }
  const uint32_t bottom = addVertex(m, Eigen::Vector3f(0, 0, 0)), top = addVertex(m, Eigen::Vector3f(0, 0, 1));
  for (int i = 0; i < sides; ++i) {
    const uint32_t a = 2 * i, b = 2 * ((i + 1) % sides);
    addQuad(m, a, b, b + 1, a + 1);
    m.triangles.insert(m.triangles.end(), {bottom, b, a});
    m.triangles.insert(m.triangles.end(), {top, a + 1, b + 1});
  }
  return m;
}

// Every triangle with its own three vertices, as flat normals generated per
// face leave a mesh.
Mesh splitApart(const Mesh& welded) {
  Mesh m;
  for (const uint32_t i : welded.triangles) {
    m.triangles.push_back(addVertex(m, Eigen::Vector3f(welded.vertices[3 * i], welded.vertices[3 * i + 1],
                                                       welded.vertices[3 * i + 2])));
  }
  return m;
}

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
