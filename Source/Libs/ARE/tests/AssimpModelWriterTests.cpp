#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "ARE/AREException.h"
#include "ARE/AREModelLoader.h"
#include "ARE/model/AREAssimpModelWriter.h"
#include "ARE/model/AREImporterAllowList.h"
#include "LogCapture.h"
#include "MemoryIOSystem.h"

namespace {

using ARE::Testing::LogCapture;
using ARE::Testing::MemoryIOSystem;

using Triangle = std::array<std::array<float, 3>, 3>;

/// Each triangle's corners rounded to the text formats' precision and sorted,
/// then the triangles sorted, so that re-indexed files compare equal.
std::vector<Triangle> trianglesOf(const ARE::Model& model) {
  std::vector<Triangle> triangles;
  for (const auto& mesh : model.children) {
    const ARE::Shape& s = *mesh->shape;
    const auto& v = s.getVertices();
    const auto& idx = s.getTriangleIndices();
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
      Triangle tri;
      for (size_t c = 0; c < 3; ++c) {
        for (size_t a = 0; a < 3; ++a) tri[c][a] = std::round(v[3 * idx[t + c] + a] * 1e4f) / 1e4f;
      }
      std::sort(tri.begin(), tri.end());
      triangles.push_back(tri);
    }
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

ARE::Model tetrahedron() {
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = std::make_shared<ARE::Shape>();
  mesh->shape->setVertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.5f});
  mesh->shape->setTriangleIndices({0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
  mesh->appearance = std::make_shared<ARE::Appearance>();
  mesh->appearance->setDiffuseColor(1, 0, 0, 1);
  ARE::Model model;
  model.addChild(mesh);
  return model;
}

TEST(AssimpModelWriter, RoundTripsByExtension) {
  const ARE::Model model = tetrahedron();
  const auto expected = trianglesOf(model);
  struct Case {
    const char* extension;
    bool keepsVertexCount;
  };
  const Case cases[] = {{"obj", false}, {"stl", false}, {"ply", true},  {"gltf", true}, {"glb", true},
                        {"dae", false}, {"x", false},   {"x3d", true},  {"3ds", false}};
  // Read back by the loader with every format Assimp reads, not only the
  // ones it accepts by default.
  struct EveryFormat {
    EveryFormat() { ARE::setAllowedModelFileTypes(std::nullopt); }
    ~EveryFormat() { ARE::setAllowedModelFileTypes(ARE::defaultModelFileTypes()); }
  } everyFormat;
  for (const Case& c : cases) {
    auto io = std::make_shared<MemoryIOSystem>();
    const std::string path = std::string("/out/model.") + c.extension;
    ASSERT_NO_THROW(ARE::writeModel(model, path, io)) << c.extension;
    ARE::Model back;
    ASSERT_NO_THROW(back = ARE::loadModel(path, io, ARE::LoadFlags::None, c.extension)) << c.extension;
    EXPECT_EQ(trianglesOf(back), expected) << c.extension;
    if (c.keepsVertexCount) {
      ASSERT_EQ(back.children.size(), 1u) << c.extension;
      EXPECT_EQ(back.children[0]->shape->getVertexCount(), 4u) << c.extension;
    }
  }
}

TEST(AssimpModelWriter, ExtensionRules) {
  auto io = std::make_shared<MemoryIOSystem>();
  const ARE::Model model = tetrahedron();
  EXPECT_EQ(ARE::AssimpModelWriter::findExportFormat("glb"), "glb2");
  EXPECT_EQ(ARE::AssimpModelWriter::findExportFormat("gltf"), "gltf2");
  EXPECT_EQ(ARE::AssimpModelWriter::findExportFormat("obj"), "obj");
  EXPECT_EQ(ARE::AssimpModelWriter::findExportFormat("json"), "assjson");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {{"/m.GLB", "Unsupported extension GLB"},
                        {"/folder/model", "Unsupported extension /folder/model"},
                        {"/m.3mf", "Unsupported extension 3mf"},
                        {"/m.pbrt", "Unsupported extension pbrt"}};
  for (const Case& c : cases) {
    try {
      ARE::writeModel(model, c.path, io);
      FAIL() << c.path;
    } catch (const ARE::UnsupportedFileExtension& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_TRUE(io->opened.empty());
}

TEST(AssimpModelWriter, WritesFacesLinesAndMaterialsButNoTransformsOrTextures) {
  auto lines = std::make_shared<ARE::Mesh>();
  lines->shape = std::make_shared<ARE::Shape>();
  lines->shape->setVertices({0, 0, 0, 1, 0, 0, 1, 1, 0});
  lines->shape->setLineIndices({0, 1, 1, 2, 2});
  lines->appearance = std::make_shared<ARE::Appearance>();
  lines->appearance->setDiffuseColor(0, 1, 0, 1);
  auto triangles = std::make_shared<ARE::Mesh>();
  triangles->shape = std::make_shared<ARE::Shape>();
  triangles->shape->setVertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  triangles->shape->setTriangleIndices({0, 1, 2, 0, 2, 3, 1});
  triangles->transform.translate(Eigen::Vector3f(5, 5, 5));
  triangles->appearance = std::make_shared<ARE::Appearance>();
  triangles->appearance->setDiffuseColor(0, 0, 1, 1);
  triangles->appearance->setTexture(ARE::Texture(ARE::Image(2, 2, 0u)));
  ARE::Model model;
  model.addChild(lines);
  model.addChild(triangles);
  model.translation = {100, 0, 0};

  auto io = std::make_shared<MemoryIOSystem>();
  LogCapture log;
  ARE::writeModel(model, "/m.ply", io);  // ply keeps vertices and faces as given
  ARE::writeModel(model, "/m.obj", io);
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                          [](const auto& l) {
                            return l.level == 2 && l.text == "Textures are currently ignored when writing models";
                          }),
            2);
  EXPECT_NE(io->files["/m.mtl"].find("Kd 0 0 1"), std::string::npos) << io->files["/m.mtl"];

  ARE::Model back = ARE::loadModel("/m.obj", io, ARE::LoadFlags::None, "obj");
  size_t triangleCount = 0, lineCount = 0;
  for (const auto& mesh : back.children) {
    triangleCount += mesh->shape->getTriangleIndexCount() / 3;
    lineCount += mesh->shape->getLineIndexCount() / 2;
    EXPECT_TRUE(mesh->transform.matrix().isIdentity());
  }
  EXPECT_EQ(triangleCount, 2u);
  EXPECT_EQ(lineCount, 2u);
  EXPECT_EQ(ARE::computeBoundingBox(back), (ARE::BoundingBox{0, 0, 0, 1, 1, 1}));
}

class FailingIOSystem : public MemoryIOSystem {
 public:
  std::unique_ptr<ARE::IOStream> open(const std::string& name, const std::string&) override {
    throw std::runtime_error("no target for " + name);
  }
};

TEST(AssimpModelWriter, ExceptionsOfTheIOSystemBecomeTheReason) {
  auto io = std::make_shared<FailingIOSystem>();
  for (const char* path : {"/m.stl", "/m.glb"}) {
    try {
      ARE::writeModel(tetrahedron(), path, io);
      FAIL() << path;
    } catch (const ARE::CouldNotWriteModel& e) {
      EXPECT_EQ(e.file, path);
      EXPECT_EQ(e.reason, std::string("no target for ") + path);
    }
  }
}

}  // namespace
