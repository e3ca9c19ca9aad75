// tsnx says what is wrong where a limit is met, one row per message: an FBX
// texture embedded in the file (embedded media are not read), and a scene
// without a mesh given to the decimation, with and without texture
// coordinates kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "asset/Asset.h"
#include "material/Material.h"
#include "testsupport/FbxTestWriter.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::test::contains;
using tsnx::test::FbxOut;
using tsnx::test::FbxOutRecord;
using tsnx::test::FbxSceneOut;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readGlb;
using tsnx::testing::runTsnx;
using tsnx::testing::RunResult;
using tsnx::testing::writeText;

// A Lambert whose diffuse texture names a file of the ".fbm" folder the
// writer did not write, with the image's bytes in the texture's video.
std::string embeddedTextureFbx() {
  FbxSceneOut s("Blender (stable FBX IO)", "4.2");
  FbxOutRecord& lambert = s.material(100, "painted", "lambert");
  FbxSceneOut::p3(lambert, "DiffuseColor", "Color", 1, 0.5, 0);
  s.texture(200, "base", "scene.fbm/Image_0.jpg");
  FbxOutRecord& video = s.object("Video", 300, "base", "Video", "Clip");
  video.add("Type", {FbxOut::S("Clip")});
  video.add("Filename", {FbxOut::S("scene.fbm/Image_0.jpg")});
  FbxOut content;
  content.type = 'R';
  content.text = std::string("\xFF\xD8\xFF\xE0", 4) + "not decoded here";
  video.add("Content", {content});
  s.oo(300, 200);
  s.op(200, 100, "DiffuseColor");
  s.texturedTriangle(1, "a", 100);
  return s.write({});
}

TEST(ImportMessagesEndToEnd, LimitsMetSayWhatIsWrong) {
  const std::string folder = makeScratchFolder("import_messages");
  writeText(folder + "/scene.fbx", embeddedTextureFbx());
  writeText(folder + "/empty.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                                        "nodes": [{"name": "alone"}]})");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool succeeds;
    std::string line;    // expected in the output
    std::string notLine; // the message it replaces
  };
  const Case cases[] = {
      {"embedded FBX texture", {"-i", "scene.fbx", "-e", "scene.glb"}, true,
       "WARNING: Cannot read the texture \"scene.fbm/Image_0.jpg\": it is embedded in the FBX file, and embedded media "
       "are not read.",
       "Cannot read image file"},
      {"decimation without a mesh", {"-i", "empty.gltf", "-d", "f:50%", "-e", "empty.glb"}, false,
       "There is no mesh to decimate: the model holds no triangles.", "Invalid"},
      {"decimation keeping UVs without a mesh",
       {"-i", "empty.gltf", "-s", "decimation:preserveUVs", "true", "-d", "f:50%", "-e", "empty.glb"}, false,
       "There is no mesh to decimate: the model holds no triangles.", "Invalid UV data."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = runTsnx(folder, c.arguments);
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode == 0, c.succeeds) << log;
    EXPECT_EQ(tsnx::test::occurrences(log, c.line), 1u) << log;
    EXPECT_FALSE(contains(log, c.notLine)) << log;
    // A run that writes its output reports nothing as an error.
    if (c.succeeds) EXPECT_FALSE(contains(log, "ERROR")) << log;
  }
  // The embedded texture is left out; the material keeps its colour.
  const tsnx::Asset asset = readGlb(folder + "/scene.glb");
  ASSERT_EQ(asset.materials.size(), 1u);
  EXPECT_FALSE(asset.materials[0]->hasTextures());
}

} // namespace
