// tsnx runs on FBX files made by the FBX test writer: the rig scene as
// binary 7.4, binary 7.7 with zlib arrays and ASCII gives one GLB, which the
// Khronos validator accepts; a scene that fails the check goes on with its
// details; an OBJ file with an FBX name and a layer element without values
// end the run with their errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "GltfValidator.h"
#include "fbx/tests/FbxRigScene.h"
#include "testsupport/CommandOutput.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;
using tsnx::test::FbxForm;
using tsnx::test::FbxOut;
using tsnx::test::FbxOutRecord;
using tsnx::test::FbxSceneOut;
using tsnx::test::FbxWriteOptions;

const std::string kFormats = TSN_FORMAT_FIXTURES;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void expectValid(const std::string& file) {
  const std::string verdict = tsnx::testing::gltfValidatorVerdict(file);
  if (!verdict.empty()) {
    EXPECT_EQ(verdict, "errors 0\n") << file;
  }
}

TEST(FbxEndToEnd, RigInEveryFormGivesOneValidGlb) {
  const std::string folder = makeScratchFolder("fbx_rig");
  writeText(folder + "/rig.fbx", tsnx::test::rigScene().write(FbxWriteOptions{FbxForm::Binary, 7400, false}));
  writeText(folder + "/rig77.fbx", tsnx::test::rigScene().write(FbxWriteOptions{FbxForm::Binary, 7700, true}));
  writeText(folder + "/rig_ascii.fbx", tsnx::test::rigScene().write(FbxWriteOptions{FbxForm::Ascii, 7400, false}));
  const auto rig = runTsnx(folder, {"-i", "rig.fbx", "-e", "out/rig.glb"});
  ASSERT_EQ(rig.exitCode, 0) << rig.out << rig.err;
  EXPECT_TRUE(contains(rig.out, "File FBX version is 7.4.0 (SDK: 7.7.0).")) << rig.out;
  expectValid(folder + "/out/rig.glb");
  const std::string glb = readText(folder + "/out/rig.glb");
  ASSERT_FALSE(glb.empty());
  for (const char* other : {"rig77", "rig_ascii"}) {
    SCOPED_TRACE(other);
    const auto run = runTsnx(folder, {"-i", std::string(other) + ".fbx", "-e", "out/" + std::string(other) + ".glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(readText(folder + "/out/" + other + ".glb") == glb);
  }
}

TEST(FbxEndToEnd, SceneCheckDetailsAndRefusedFiles) {
  const std::string folder = makeScratchFolder("fbx_refusals");
  writeText(folder + "/rig.fbx", tsnx::test::rigScene(true).write(FbxWriteOptions{}));
  const auto checked = runTsnx(folder, {"-s", "logging:infoLevel", "4", "-i", "rig.fbx", "-e", "x.glb"});
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
  const std::string log = checked.out + checked.err;
  EXPECT_TRUE(contains(log, "FBX SDK scene integrity check failed.")) << log;
  EXPECT_TRUE(contains(log, "Detail #1: animation layer 'Unused' is empty")) << log;

  fs::copy_file(kFormats + "/obj/tests/data/armchair.obj", folder + "/armchair_as.fbx");
  const auto renamed = runTsnx(folder, {"-i", "armchair_as.fbx"});
  EXPECT_EQ(renamed.exitCode, 1);
  const std::string refusal = renamed.out + renamed.err;
  const std::size_t notFbx = refusal.find("FBX SDK import failed: file is not an FBX file.");
  ASSERT_NE(notFbx, std::string::npos) << refusal;
  EXPECT_NE(refusal.find("Reading file failed for unknown reason.", notFbx), std::string::npos) << refusal;

  FbxSceneOut s;
  s.model(1, "n");
  FbxOutRecord& mesh = s.mesh(2, "m", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
  FbxSceneOut::element(mesh, "LayerElementUV", "set", "ByPolygonVertex", "Direct");
  s.oo(1, 0);
  s.oo(2, 1);
  writeText(folder + "/novalues.fbx", s.write(FbxWriteOptions{}));
  const auto broken = runTsnx(folder, {"-i", "novalues.fbx", "-e", "y.glb"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_TRUE(contains(broken.out + broken.err, "Error occured when executing command pipeline: "
                                                "FbxLayerElementArrayTemplate - mDirectArray is NULL"))
      << broken.out << broken.err;
}

}  // namespace
