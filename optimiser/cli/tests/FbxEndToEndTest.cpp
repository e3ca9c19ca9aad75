// tsnx runs on FBX files made by the FBX test writer: the rig scene as
// binary 7.4, binary 7.7 with zlib arrays and ASCII gives one GLB, which the
// Khronos validator accepts; a scene that fails the check goes on with its
// details; an OBJ file with an FBX name and a layer element without values
// end the run with their errors; the material families of materials.fbx
// reach the GLB with their values; the character Blender wrote comes out
// with its skin, its animation and its objects turned about offset origins.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <Eigen/Geometry>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "GltfValidator.h"
#include "asset/Asset.h"
#include "fbx/tests/FbxRigScene.h"
#include "gltf/GltfImport.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"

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

using tsnx::testing::kFormats;

using tsnx::test::contains;

using tsnx::testing::expectValid;
using tsnx::testing::glbJson;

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
  EXPECT_NE(refusal.find("Could not read \"armchair_as.fbx\".", notFbx), std::string::npos) << refusal;
  EXPECT_FALSE(contains(refusal, "unknown reason")) << refusal;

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

// The world matrix of a node: the product of its path's local transforms.
Eigen::Matrix4d worldOf(const tsnx::Asset& asset, const tsnx::Node& node) {
  Eigen::Matrix4d world = Eigen::Matrix4d::Identity();
  for (const tsnx::Node* step : asset.nodePath(node)) world = world * step->getLocalTransform();
  return world;
}

const tsnx::Node* fbxNodeNamed(const tsnx::Node& root, const std::string& name) {
  if (root.name == name) return &root;
  for (const tsnx::Node& child : root.children)
    if (const tsnx::Node* found = fbxNodeNamed(child, name)) return found;
  return nullptr;
}

// The centre of the box around a node's mesh, in world space.
Eigen::Vector3d worldBoxCentre(const tsnx::Asset& asset, const tsnx::Node& node) {
  const tsnx::Mesh& mesh = *asset.meshes.at(std::size_t(node.meshIndex));
  Eigen::Vector3d low = Eigen::Vector3d::Constant(1e300), high = -low;
  for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
    const Eigen::Vector3d p(mesh.positions->data() + 3 * v);
    low = low.cwiseMin(p);
    high = high.cwiseMax(p);
  }
  return (worldOf(asset, node) * ((low + high) / 2).homogeneous()).head<3>();
}

// blender_character.fbx comes from make_character.py beside it: Blender's
// exporter at 24 frames per second, Z-up turned to Y-up on export (Blender's
// (x, y, z) is (x, z, -y) in the file).
TEST(FbxEndToEnd, BlenderCharacterKeepsSkinAnimationAndPivots) {
  const std::string folder = makeScratchFolder("fbx_blender");
  fs::copy_file(kFormats + "/fbx/tests/data/blender_character.fbx", folder + "/blender_character.fbx");
  const auto run = runTsnx(folder, {"-i", "blender_character.fbx", "-e", "out/c.glb"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "File FBX version is 7.4.0 (SDK: 7.7.0).")) << run.out;
  EXPECT_FALSE(contains(run.out + run.err, "ERROR")) << run.out << run.err;
  expectValid(folder + "/out/c.glb");

  tsnx::Asset asset;
  ASSERT_TRUE(tsnx::importGLTF(folder + "/out/c.glb", asset, true));
  auto nameOf = [&](std::int64_t id) {
    const tsnx::Node* node = asset.root.findById(std::int32_t(id));
    return node ? node->name : std::string("?");
  };

  // The skin: the three bones as joints, the body bound to it, every vertex's
  // weights summing to 1.
  ASSERT_EQ(asset.skins.size(), 1u);
  std::vector<std::string> joints;
  for (std::int32_t joint : asset.skins[0]->joints) joints.push_back(nameOf(joint));
  EXPECT_EQ(joints, (std::vector<std::string>{"Hips", "Spine", "Head"}));
  const tsnx::Node* body = fbxNodeNamed(asset.root, "Body");
  ASSERT_TRUE(body && body->meshIndex >= 0);
  EXPECT_EQ(body->skinIndex, 0);
  const tsnx::Mesh& skinned = *asset.meshes.at(std::size_t(body->meshIndex));
  ASSERT_EQ(skinned.jointWeights.size(), 4 * skinned.vertexCount());
  for (std::size_t v = 0; v < skinned.vertexCount(); ++v) {
    double sum = 0;
    for (std::size_t k = 0; k < 4; ++k) sum += skinned.jointWeights[4 * v + k];
    ASSERT_NEAR(sum, 1.0, 1e-5) << "vertex " << v;
  }

  // One animation over the scene's frames: frames 1 to 24 are sampled from
  // time 0, and the stack's last frame is not sampled.
  ASSERT_EQ(asset.animations.size(), 1u);
  const tsnx::Animation& animation = asset.animations[0];
  double first = 0, last = 0;
  animation.getTimeRange(first, last);
  EXPECT_NEAR(first, 0.0, 1e-6);
  EXPECT_NEAR(last, 22.0 / 24.0, 1e-6);
  std::map<std::pair<std::string, std::string>, const tsnx::Animation::Sampler*> channels;
  for (const tsnx::Animation::Channel& channel : animation.channels)
    channels[{nameOf(channel.target.node), channel.target.path}] =
        &animation.samplers.at(std::size_t(channel.sampler));
  for (const auto& [node, path] : std::vector<std::pair<std::string, std::string>>{
           {"Hips", "translation"}, {"Spine", "rotation"}, {"Head", "rotation"}, {"Lever", "rotation"}}) {
    SCOPED_TRACE(node + " " + path);
    ASSERT_TRUE(channels.count({node, path}));
  }
  const tsnx::Node* hips = fbxNodeNamed(asset.root, "Hips");
  ASSERT_TRUE(hips);
  // Frame 12 (11/24 s): the hips have slid 0.3 m forward, the spine leans 20
  // degrees; frame 8 (7/24 s): the head has turned 35 degrees; half way
  // between frames 1 and 24 the lever's eased swing from 30 to 120 degrees
  // has done half its turn.
  const auto* slide = channels[{"Hips", "translation"}];
  const Eigen::Matrix3d parentLinear = worldOf(asset, *hips).topLeftCorner<3, 3>() *
                                       hips->getLocalTransform().topLeftCorner<3, 3>().inverse();
  EXPECT_NEAR((parentLinear * (slide->sampleLinear(11.0 / 24) - slide->sampleLinear(0))).norm(), 0.3, 1e-4);
  struct Turn {
    const char* node;
    double time;
    double degrees;
  };
  for (const Turn& turn : {Turn{"Spine", 11.0 / 24, 20.0}, Turn{"Head", 7.0 / 24, 35.0}, Turn{"Lever", 11.5 / 24, 45.0}}) {
    SCOPED_TRACE(turn.node);
    const auto* sampler = channels[{turn.node, "rotation"}];
    const double angle = sampler->sampleSlerp(turn.time).angularDistance(sampler->sampleSlerp(0));
    EXPECT_NEAR(angle * 180 / M_PI, turn.degrees, 0.05);
  }

  // Pivots: the paddle's geometry sits 0.5 m out from the lever's origin at
  // (1, 0, 0), turned 30 degrees about Blender's Z; the hat hangs from the
  // head bone's tail (1.9 m up) with its origin 0.3 m beside its box.
  struct Placed {
    const char* node;
    Eigen::Vector3d centre;
  };
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  for (const Placed& placed : {Placed{"Paddle", {1 + 0.5 * c30, 0, -0.5 * s30}}, Placed{"Hat", {0, 1.9, 0.1}}}) {
    SCOPED_TRACE(placed.node);
    const tsnx::Node* node = fbxNodeNamed(asset.root, placed.node);
    ASSERT_TRUE(node && node->meshIndex >= 0);
    EXPECT_LT((worldBoxCentre(asset, *node) - placed.centre).norm(), 1e-5) << worldBoxCentre(asset, *node).transpose();
  }
}

}  // namespace
