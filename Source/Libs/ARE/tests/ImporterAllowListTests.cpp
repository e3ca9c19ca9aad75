#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>

#include "ARE/AREException.h"
#include "ARE/AREModelLoader.h"
#include "ARE/model/AREImporterAllowList.h"
#include "MemoryIOSystem.h"

namespace {

using ARE::Testing::MemoryIOSystem;

const std::string plyTriangle =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
const std::string objTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

/// Turns the allow-list on for one test and off again.
struct AllowOnly {
  explicit AllowOnly(std::set<std::string> types) { ARE::setAllowedModelFileTypes(std::move(types)); }
  ~AllowOnly() { ARE::setAllowedModelFileTypes(std::nullopt); }
};

/// Empty when the file loads, else the reason it was refused.
std::string loadReason(const std::string& path, const std::string& content) {
  auto io = std::make_shared<MemoryIOSystem>();
  io->files[path] = content;
  try {
    ARE::Model model = ARE::loadModel(path, io, ARE::LoadFlags::None, io->getExtension(path));
    return model.children.empty() ? "no meshes" : "";
  } catch (const ARE::CouldNotLoadModel& error) {
    return error.reason;
  }
}

}  // namespace

TEST(ImporterAllowList, OffByDefaultAndRefusesOtherTypesWhenOn) {
  EXPECT_FALSE(ARE::getAllowedModelFileTypes());
  EXPECT_EQ(loadReason("/t.ply", plyTriangle), "");
  EXPECT_EQ(loadReason("/t.obj", objTriangle), "");

  AllowOnly allow({"obj", "stl"});
  struct Case {
    const char* path;
    const std::string& content;
    const char* reason;
  };
  const Case cases[] = {
      {"/t.obj", objTriangle, ""},
      {"/T.OBJ", objTriangle, ""},
      {"/t.ply", plyTriangle, "the file type \"ply\" is not among the allowed model file types"},
      {"/dir.obj/t", objTriangle, "the file type \"\" is not among the allowed model file types"},
  };
  for (const Case& c : cases) EXPECT_EQ(loadReason(c.path, c.content), c.reason) << c.path;
}

TEST(ImporterAllowList, NoOtherImporterTakesAFileByItsContent) {
  // PLY content named .gltf: the glTF importers decline it, and without the
  // list Assimp then hands it to the importer that recognises its content.
  EXPECT_EQ(loadReason("/disguised.gltf", plyTriangle), "");
  {
    AllowOnly allow({"gltf"});
    EXPECT_NE(loadReason("/disguised.gltf", plyTriangle), "");
  }

  Assimp::Importer importer;
  const size_t before = importer.GetImporterCount();
  ARE::restrictImporters(importer, {"obj", "glb"});
  ASSERT_GE(importer.GetImporterCount(), 2u);
  EXPECT_LT(importer.GetImporterCount(), before);
  for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
    std::istringstream extensions(importer.GetImporterInfo(i)->mFileExtensions);
    std::set<std::string> types;
    for (std::string type; extensions >> type;) types.insert(type);
    EXPECT_TRUE(types.count("obj") || types.count("glb")) << importer.GetImporterInfo(i)->mName;
  }
}
