#include <gtest/gtest.h>

#include <optional>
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

/// Sets the allow-list for one test and restores the default afterwards.
struct AllowOnly {
  explicit AllowOnly(std::optional<std::set<std::string>> types) { ARE::setAllowedModelFileTypes(std::move(types)); }
  ~AllowOnly() { ARE::setAllowedModelFileTypes(ARE::defaultModelFileTypes()); }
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

TEST(ImporterAllowList, OnByDefaultForTheFormatsTheSdkReadsAndWrites) {
  ASSERT_TRUE(ARE::getAllowedModelFileTypes());
  EXPECT_EQ(*ARE::getAllowedModelFileTypes(), (std::set<std::string>{"obj", "gltf", "glb", "ply", "stl"}));
  // Assimp reads all of these; a damaged file of one (1.4 KB of .assbin) can
  // crash the process or ask for gigabytes, so none reaches Assimp.
  const std::string assbin = "ASSIMP.binary-dump." + std::string(1400, '\x7f');
  struct Case {
    const char* path;
    const std::string& content;
    const char* reason;
  };
  const Case cases[] = {
      {"/t.obj", objTriangle, ""},
      {"/T.OBJ", objTriangle, ""},
      {"/t.ply", plyTriangle, ""},
      {"/t.Ply", plyTriangle, ""},
      {"/x.assbin", assbin, "Unsupported extension assbin"},
      {"/x.ASSBIN", assbin, "Unsupported extension ASSBIN"},
      {"/x.off", objTriangle, "Unsupported extension off"},
      {"/x.dae", objTriangle, "Unsupported extension dae"},
      {"/x.fbx", objTriangle, "Unsupported extension fbx"},
      {"/t.dat", plyTriangle, "Unsupported extension dat"},
      {"/dir.obj/t", objTriangle, "Unsupported extension /dir.obj/t"},
  };
  for (const Case& c : cases) {
    auto io = std::make_shared<MemoryIOSystem>();
    io->files[c.path] = c.content;
    std::string reason;
    try {
      ARE::Model model = ARE::loadModel(c.path, io, ARE::LoadFlags::None, io->getExtension(c.path));
      EXPECT_EQ(model.children.size(), 1u) << c.path;
    } catch (const ARE::CouldNotLoadModel& error) {
      reason = error.reason;
      EXPECT_EQ(std::string(error.what()), std::string("Could not load model ") + c.path + ": " + c.reason);
      // Refused before anything was read.
      EXPECT_TRUE(io->opened.empty()) << c.path;
    }
    EXPECT_EQ(reason, c.reason) << c.path;
  }

  // A host may narrow the list, or turn it off.
  {
    AllowOnly allow(std::set<std::string>{"obj", "stl"});
    EXPECT_EQ(loadReason("/t.obj", objTriangle), "");
    EXPECT_EQ(loadReason("/t.ply", plyTriangle), "Unsupported extension ply");
  }
  {
    AllowOnly allow(std::nullopt);
    EXPECT_EQ(loadReason("/t.dat", plyTriangle), "");
  }
  EXPECT_EQ(ARE::getAllowedModelFileTypes(), ARE::defaultModelFileTypes());
}

TEST(ImporterAllowList, NoOtherImporterTakesAFileByItsContent) {
  // PLY content named .gltf: the glTF importers decline it, and Assimp then
  // hands it to the importer that recognises its content, if that one is
  // allowed.
  EXPECT_EQ(loadReason("/disguised.gltf", plyTriangle), "");
  // Nested beyond the JSON reader's depth limit, where the reader throws.
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "{\"a\":";
  EXPECT_NE(loadReason("/deep.gltf", deep).find("The glTF file is not a JSON object"), std::string::npos);
  {
    AllowOnly allow(std::set<std::string>{"gltf"});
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
