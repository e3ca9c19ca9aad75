#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREFolds.h"
#include "ARE/ARERenderer.h"
#include "FoldTestMeshes.h"
#include "GLSceneFixtures.h"

using namespace ARE;

namespace {

// The mesh scaled by `size` with one normal per face at each corner, as a
// loader that generates flat normals gives it.
std::shared_ptr<Shape> flatShaded(const FoldTestMeshes::Mesh& welded, float size) {
  const FoldTestMeshes::Mesh m = FoldTestMeshes::splitApart(welded);
  std::vector<float> vertices = m.vertices, normals;
  for (float& v : vertices) v *= size;
  for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
    const auto at = [&](std::size_t i) { return Eigen::Vector3f(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]); };
    const Eigen::Vector3f n = (at(t + 1) - at(t)).cross(at(t + 2) - at(t)).normalized();
    for (int k = 0; k < 3; ++k) normals.insert(normals.end(), {n.x(), n.y(), n.z()});
  }
  auto shape = std::make_shared<Shape>();
  shape->setVertices(vertices);
  shape->setTriangleIndices(m.triangles);
  shape->setNormals(normals);
  return shape;
}

// Crease pixels (edges on the surface that are no silhouette) of the model
// rendered at "normalThreshold" 1 from a view from above and aside.
std::size_t creasePixels(const Model& model) {
  auto renderer = PlainEdgeRenderer::create(640, 480, false);
  renderer->setNormalThreshold(1.0f);
  const GLTest::Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.5f, 0.4f);
  renderer->setViewMatrix(camera.view());
  renderer->setProjectionMatrix(camera.projection());
  const float far = 2 * camera.farPlane;
  renderer->clearColor[3] = far;
  renderer->render({model}, {ModelID(1)});
  const float* edge = renderer->getEdgeDepth();
  const float* nd = renderer->getNormalsAndDepth();
  std::size_t creases = 0;
  for (int y = 1; y < 479; ++y)
    for (int x = 1; x < 639; ++x) {
      const std::size_t i = std::size_t(y) * 640 + x;
      const bool covered = nd[4 * i + 3] != far;
      if (edge[i] != 0 && covered && !(edge[i] > 0 && std::fabs(edge[i] - nd[4 * i + 3]) < 1e-6f)) ++creases;
    }
  return creases;
}

Model foldShaded(const Model& model, float degrees = 30.0f) {
  Model copy = model;
  for (auto& mesh : copy.children) {
    auto shaded = std::make_shared<Mesh>(*mesh);
    shaded->shape = makeFoldShadedShape(*mesh->shape, degrees);
    mesh = shaded;
  }
  return copy;
}

TEST(GLFoldShading, ADenseSmoothMeshRendersItsFoldsOnlyWhereABoxKeepsItsCreases) {
  // A sphere whose vertices lie up to 1.5 % off its radius, as on a scanned
  // surface: its facets meet at up to 20-30 degrees, and where several meet
  // within a pixel's neighbours the normals' jump shows as a crease.
  FoldTestMeshes::Mesh rough = FoldTestMeshes::sphere(120, 64);
  uint32_t seed = 12345;
  for (std::size_t i = 0; i < rough.vertices.size(); i += 3) {
    seed = seed * 1664525u + 1013904223u;
    const float f = 1.0f + 0.03f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    for (int k = 0; k < 3; ++k) rough.vertices[i + k] *= f;
  }
  enum class Expect { Same, NoneEither, FarFewer };
  struct Case {
    std::string name;
    Model model;
    Expect expect;
  };
  const std::vector<Case> cases = {
      {"cube", GLTest::cube(), Expect::Same},
      {"flat-shaded cube", GLTest::modelOf(flatShaded(FoldTestMeshes::cube(), 0.1f)), Expect::Same},
      {"flat-shaded octagonal prism", GLTest::modelOf(flatShaded(FoldTestMeshes::prism(8), 0.06f)), Expect::Same},
      // Facets of 2-3 degrees stay under the crease bound either way.
      {"flat-shaded sphere", GLTest::modelOf(flatShaded(FoldTestMeshes::sphere(120, 64), 0.08f)), Expect::NoneEither},
      {"flat-shaded torus", GLTest::modelOf(flatShaded(FoldTestMeshes::torus(120, 64), 0.08f)), Expect::NoneEither},
      {"flat-shaded rough sphere", GLTest::modelOf(flatShaded(rough, 0.08f)), Expect::FarFewer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = creasePixels(c.model), after = creasePixels(foldShaded(c.model));
    std::printf("%s: %zu crease pixels flat-shaded, %zu fold-shaded\n", c.name.c_str(), before, after);
    switch (c.expect) {
      case Expect::Same:
        EXPECT_GT(before, 150u);
        EXPECT_NEAR(double(after), double(before), 0.05 * before) << "the folds stay";
        break;
      case Expect::NoneEither:
        EXPECT_LT(before, 20u);
        EXPECT_LT(after, 20u);
        break;
      case Expect::FarFewer:
        EXPECT_GT(before, 2000u) << "the facets show as creases";
        EXPECT_LT(after, before / 4) << "most facets are gone";
        break;
    }
  }
}

}  // namespace
