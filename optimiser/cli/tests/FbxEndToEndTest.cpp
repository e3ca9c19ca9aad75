// tsnx runs on FBX files made by the FBX test writer: the rig scene as
// binary 7.4, binary 7.7 with zlib arrays and ASCII gives one GLB, which the
// Khronos validator accepts; a scene that fails the check goes on with its
// details; an OBJ file with an FBX name and a layer element without values
// end the run with their errors; the material families of materials.fbx
// reach the GLB with their values.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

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

using tsnx::testing::expectValid;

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


// The JSON chunk of a GLB file (null when it is not one).
nlohmann::json glbJson(const std::string& path) {
  const std::string glb = readText(path);
  std::uint32_t length = 0;
  if (glb.size() < 20) return nullptr;
  std::memcpy(&length, glb.data() + 12, 4);
  if (glb.size() - 20 < length) return nullptr;
  return nlohmann::json::parse(glb.substr(20, length), nullptr, false);
}

// materials.fbx: a Lambert with TransparencyFactor 0.25, a textured Phong
// whose opacity comes from TransparentColor, a physical material of the
// "3dsMax"/"Parameters" family (inverted roughness 0.3, its base colour map
// switched off), a Maya material with only an emissive intensity of 0, and a
// shader-only material shown by two nodes; saved by the application version
// given.
FbxSceneOut materialsScene(const std::string& version) {
  FbxSceneOut s("3ds Max", version);
  FbxOutRecord& lambert = s.material(100, "lambert", "lambert");
  FbxSceneOut::p3(lambert, "DiffuseColor", "Color", 1, 0, 0);
  FbxSceneOut::p1(lambert, "TransparencyFactor", "Number", 0.25);
  FbxOutRecord& phong = s.material(101, "phong", "phong");
  FbxSceneOut::p1(phong, "TransparencyFactor", "Number", 0);
  FbxSceneOut::p3(phong, "TransparentColor", "Color", 0.5, 0.5, 0.5);
  s.texture(200, "base", "base.png");
  s.op(200, 101, "DiffuseColor");
  FbxOutRecord& physical = s.material(102, "physical", "unknown");
  FbxSceneOut::p3(physical, "3dsMax|Parameters|base_color", "ColorAndAlpha", 0.2, 0.4, 0.6);
  physical.child("Properties70").children.back().values.push_back(FbxOut::D(1));
  FbxSceneOut::p1(physical, "3dsMax|Parameters|base_color_map", "Reference", 0);
  FbxSceneOut::pi(physical, "3dsMax|Parameters|base_color_map_on", "Bool", 0);
  FbxSceneOut::p1(physical, "3dsMax|Parameters|roughness", "Float", 0.3);
  FbxSceneOut::pi(physical, "3dsMax|Parameters|roughness_inv", "Bool", 1);
  s.texture(201, "unused", "rough.png");
  s.op(201, 102, "3dsMax|Parameters|base_color_map");
  FbxOutRecord& maya = s.material(103, "maya", "unknown");
  FbxSceneOut::p1(maya, "Maya|emissive_intensity", "Float", 0);
  FbxOutRecord& odd = s.material(104, "odd", "shaderfx");
  FbxSceneOut::p1(odd, "SomethingElse", "Float", 1);
  s.texturedTriangle(1, "a", 100);
  s.texturedTriangle(3, "b", 101);
  s.texturedTriangle(5, "c", 102);
  s.texturedTriangle(7, "d", 103);
  s.texturedTriangle(9, "e", 104);
  s.texturedTriangle(11, "f", 104);
  return s;
}

const nlohmann::json* materialNamed(const nlohmann::json& document, const std::string& name) {
  if (!document.is_object() || !document.contains("materials")) return nullptr;
  for (const auto& m : document["materials"])
    if (m.value("name", "") == name) return &m;
  return nullptr;
}

double factor(const nlohmann::json& material, const char* key, std::size_t i) {
  const auto& pbr = material.value("pbrMetallicRoughness", nlohmann::json::object());
  if (!pbr.contains(key)) return -1;
  return pbr[key].is_array() ? pbr[key][i].get<double>() : pbr[key].get<double>();
}

TEST(FbxEndToEnd, MaterialFamiliesReachTheGlbWithTheirValues) {
  const std::string folder = makeScratchFolder("fbx_materials");
  fs::copy_file(kFormats + "/obj/tests/data/chair_basecolor.png", folder + "/base.png");
  fs::copy_file(kFormats + "/obj/tests/data/chair_metalrough.png", folder + "/rough.png");
  struct Case {
    const char* file;
    const char* version;
    double roughness;
  };
  // Older versions of the application store the roughness inverted.
  for (const Case& c : {Case{"materials.fbx", "2023", 0.3}, Case{"materials_2019.fbx", "2019", 0.7}}) {
    SCOPED_TRACE(c.file);
    writeText(folder + "/" + c.file, materialsScene(c.version).write(FbxWriteOptions{}));
    const std::string out = std::string("out/") + c.version + ".glb";
    const auto run = runTsnx(folder, {"-i", c.file, "-e", out});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string log = run.out + run.err;
    const std::string unsupported = "Material 'odd' is not supported. Shading model: 'shaderfx'.";
    const std::size_t first = log.find(unsupported);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(unsupported, first + 1), std::string::npos) << log;
    expectValid(folder + "/" + out);
    const nlohmann::json document = glbJson(folder + "/" + out);
    const nlohmann::json* lambert = materialNamed(document, "lambert");
    const nlohmann::json* phong = materialNamed(document, "phong");
    const nlohmann::json* physical = materialNamed(document, "physical");
    const nlohmann::json* maya = materialNamed(document, "maya");
    ASSERT_TRUE(lambert && phong && physical && maya) << document.dump(1);
    EXPECT_NEAR(factor(*lambert, "baseColorFactor", 3), 0.75, 1e-6);
    EXPECT_NEAR(factor(*phong, "baseColorFactor", 3), 0.5, 1e-6);
    EXPECT_TRUE(phong->value("pbrMetallicRoughness", nlohmann::json::object()).contains("baseColorTexture"))
        << phong->dump();
    // The switched-off map leaves the base colour value.
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(factor(*physical, "baseColorFactor", i), (std::array<double, 4>{0.2, 0.4, 0.6, 1})[i], 1e-6);
    EXPECT_FALSE(physical->value("pbrMetallicRoughness", nlohmann::json::object()).contains("baseColorTexture"));
    EXPECT_NEAR(factor(*physical, "roughnessFactor", 0), c.roughness, 1e-6);
    // An emissive intensity of 0 emits nothing.
    const auto emissive = maya->value("emissiveFactor", nlohmann::json::array({0, 0, 0}));
    for (const auto& e : emissive) EXPECT_EQ(e.get<double>(), 0) << maya->dump();
  }
}

}  // namespace
