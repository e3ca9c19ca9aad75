// Rules of the import that show across several objects: texture files
// shared between materials and found by relative or absolute paths, grey
// bump maps dropped after all meshes, UV sets that cannot be read, a mesh
// shown by several nodes, additional normal layers, scale-only animation
// and buffers of separate stacks.
#include "fbx/tests/FbxTestScenes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tsnx::test {
namespace {

const std::string kRulesObjData = TSN_FBX_OBJ_DATA;
constexpr std::int64_t kTicksPerFrame30 = 46186158000ll / 30;

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const Material& materialOf(const Asset& asset, const std::string& nodeName) {
    const Node* node = findByName(asset.root, nodeName);
    if (!node || node->meshIndex < 0) {
        ADD_FAILURE() << "no mesh node " << nodeName;
        static const Material none;
        return none;
    }
    return *asset.materials[std::size_t(asset.meshes[std::size_t(node->meshIndex)]->materialIndex)];
}

TEST(FbxSceneRules, TextureFilesAreSharedFoundBesideTheFileAndGreyBumpMapsDropped) {
    ScratchDirectory folder("fbx_texture_rules");
    std::filesystem::copy_file(kRulesObjData + "/chair_basecolor.png", folder.file("base.png"));
    std::filesystem::copy_file(kRulesObjData + "/chair_shininess.png", folder.file("grey.png"));
    FbxSceneOut s;
    s.material(100, "one", "lambert");
    s.material(101, "two", "phong");
    s.material(102, "bumpy", "lambert");
    s.material(103, "lost", "lambert");
    // Two texture objects of the same file; the texture's "UVSet" names no
    // set of the mesh, and the single set is used all the same.
    FbxSceneOut::ps(s.texture(200, "t1", "base.png"), "UVSet", "KString", "nomatch");
    s.texture(201, "t2", "base.png");
    s.texture(202, "grey", "grey.png");
    s.texture(203, "colour", "base.png");
    s.texture(204, "absent", "/nonexistent_tsn_fbx_folder/base.png");
    s.op(200, 100, "DiffuseColor");
    s.op(201, 101, "DiffuseColor");
    s.op(202, 102, "NormalMap");
    s.op(203, 102, "DiffuseColor");
    s.op(204, 103, "DiffuseColor");
    s.texturedTriangle(1, "a", 100);
    s.texturedTriangle(3, "b", 101);
    s.texturedTriangle(5, "c", 102);
    s.texturedTriangle(7, "d", 103);
    const std::string path = folder.write("scene.fbx", s.write({}));
    Asset asset;
    CapturedLog log;
    ASSERT_TRUE(importFBX(path, asset)) << log.text();
    const Material& one = materialOf(asset, "a");
    const Material& two = materialOf(asset, "b");
    ASSERT_NE(one.getTexture(BaseColor), nullptr) << log.text();
    ASSERT_NE(two.getTexture(BaseColor), nullptr) << log.text();
    EXPECT_EQ(one.getTextureInstance(BaseColor)->texCoordSet(), 0);
    // One file, one image, whichever material names it.
    EXPECT_EQ(one.getTexture(BaseColor)->image, two.getTexture(BaseColor)->image);
    // The grey map in the normal slot goes, after every mesh; its colour map stays.
    const Material& bumpy = materialOf(asset, "c");
    EXPECT_EQ(bumpy.getTexture(TSNormal), nullptr);
    EXPECT_NE(bumpy.getTexture(BaseColor), nullptr);
    EXPECT_EQ(countOf(log.text(), "WARNING: Ignoring unsupported bump texture in material 'bumpy'."), 1u) << log.text();
    // An absolute path is used as stored: missing here, so no texture and
    // the image reader's error, and the import goes on.
    EXPECT_EQ(materialOf(asset, "d").getTexture(BaseColor), nullptr);
    EXPECT_NE(log.text().find("nonexistent_tsn_fbx_folder"), std::string::npos) << log.text();
}

// A physical material of the "3dsMax"/"Parameters" family, with the values given.
FbxOutRecord& physical(FbxSceneOut& s, std::int64_t id, const std::string& name) {
    FbxOutRecord& m = s.material(id, name, "unknown");
    FbxSceneOut::p3(m, "3dsMax|Parameters|base_color", "ColorAndAlpha", 0.2, 0.4, 0.6);
    m.child("Properties70").children.back().values.push_back(FbxOut::D(1));
    FbxSceneOut::p1(m, "3dsMax|Parameters|base_color_map", "Reference", 0);
    FbxSceneOut::p1(m, "3dsMax|Parameters|roughness", "Float", 0.25);
    FbxSceneOut::p1(m, "3dsMax|Parameters|roughness_map", "Reference", 0);
    return m;
}

TEST(FbxSceneRules, PhysicalMapSwitchesInvertedMapsAndMayaEmission) {
    ScratchDirectory folder("fbx_material_rules");
    std::filesystem::copy_file(kRulesObjData + "/chair_basecolor.png", folder.file("base.png"));
    std::filesystem::copy_file(kRulesObjData + "/chair_metalrough.png", folder.file("rough.png"));
    FbxSceneOut s("3ds Max", "2019");
    // "base_color_map_on" false: the base colour value, not the map.
    FbxOutRecord& off = physical(s, 100, "off");
    FbxSceneOut::pi(off, "3dsMax|Parameters|base_color_map_on", "Bool", 0);
    physical(s, 101, "plain");
    FbxOutRecord& inverted = physical(s, 102, "inverted");
    FbxSceneOut::pi(inverted, "3dsMax|Parameters|roughness_inv", "Bool", 1);
    FbxOutRecord& maya = s.material(103, "glow", "unknown");
    FbxSceneOut::p1(maya, "Maya|emissive_intensity", "Float", 0);
    s.texture(200, "base", "base.png");
    s.op(200, 100, "3dsMax|Parameters|base_color_map");
    s.texture(201, "rough", "rough.png");
    s.texture(202, "roughAgain", "rough.png");
    s.op(201, 101, "3dsMax|Parameters|roughness_map");
    s.op(202, 102, "3dsMax|Parameters|roughness_map");
    s.texturedTriangle(1, "a", 100);
    s.texturedTriangle(3, "b", 101);
    s.texturedTriangle(5, "c", 102);
    s.texturedTriangle(7, "d", 103);
    const std::string path = folder.write("scene.fbx", s.write({}));
    Asset asset;
    CapturedLog log;
    ASSERT_TRUE(importFBX(path, asset)) << log.text();
    const Material& mapOff = materialOf(asset, "a");
    EXPECT_EQ(mapOff.getTexture(BaseColor), nullptr);
    ASSERT_NE(mapOff.findValue(BaseColor), nullptr);
    EXPECT_EQ(*mapOff.findValue(BaseColor), (Material::Value{0.2, 0.4, 0.6, 1}));
    // One file, loaded twice: as stored and inverted.
    const Material& plain = materialOf(asset, "b");
    const Material& invertedMaterial = materialOf(asset, "c");
    ASSERT_NE(plain.getTexture(Roughness), nullptr) << log.text();
    ASSERT_NE(invertedMaterial.getTexture(Roughness), nullptr) << log.text();
    EXPECT_NE(plain.getTexture(Roughness)->image, invertedMaterial.getTexture(Roughness)->image);
    // The Maya family with only an emissive intensity of 0 is supported and
    // emits nothing.
    EXPECT_EQ(log.text().find("Material 'glow' is not supported"), std::string::npos) << log.text();
    const Material& glow = materialOf(asset, "d");
    EXPECT_EQ(glow.getTexture(Emissive), nullptr);
    const Material::Value* emissive = glow.findValue(Emissive);
    EXPECT_TRUE(!emissive || (*emissive)[0] == 0) << log.text();
}

TEST(FbxSceneRules, UVSetsNormalLayersAndSharedMeshes) {
    FbxSceneOut s;
    FbxOutRecord& mesh = s.mesh(10, "shared", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, -4});
    FbxSceneOut::element(mesh, "LayerElementUV", "corners", "ByPolygonVertex", "Direct")
        .add("UV", {FbxOut::Ad({0, 0, 1, 0, 1, 1, 0, 1})});
    FbxSceneOut::element(mesh, "LayerElementUV", "perFace", "ByPolygon", "Direct").add("UV", {FbxOut::Ad({0.5, 0.5})});
    for (double z : {1.0, -1.0})
        FbxSceneOut::element(mesh, "LayerElementNormal", "", "ByControlPoint", "Direct")
            .add("Normals", {FbxOut::Ad({0, 0, z, 0, 0, z, 0, 0, z, 0, 0, z})});
    s.material(20, "m", "lambert");
    for (int n = 0; n < 3; ++n) {
        FbxOutRecord& node = s.model(1 + n, "copy" + std::to_string(n));
        FbxSceneOut::p3(node, "Lcl Translation", "Lcl Translation", 10.0 * n, 0, 0);
        s.oo(1 + n, 0);
        s.oo(10, 1 + n);
        s.oo(20, 1 + n);
    }
    const FbxImportResult r = importFbxBytes(s.write({}));
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_GE(countOf(r.log, "WARNING: Skipping invalid UV set 'perFace' because it has no UV vertex data."), 1u)
        << r.log;
    EXPECT_GE(countOf(r.log, "WARNING: Ignoring additional normal layers."), 1u) << r.log;
    // One mesh per node, each with the same data: the first normal layer and
    // the readable UV set.
    ASSERT_EQ(r.asset.meshes.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const Node* node = findByName(r.asset.root, "copy" + std::to_string(n));
        ASSERT_TRUE(node && node->meshIndex >= 0);
        const Mesh& m = *r.asset.meshes[std::size_t(node->meshIndex)];
        const Mesh& first = *r.asset.meshes[0];
        EXPECT_EQ(*m.positions, *first.positions);
        EXPECT_EQ(m.indices, first.indices);
        EXPECT_EQ(m.normals, first.normals);
        ASSERT_EQ(m.numUVSets(), 1u);
        ASSERT_FALSE(m.normals.empty());
        EXPECT_EQ(m.normals[2], 1.0);
        EXPECT_NEAR(worldPosition(r.asset, "copy" + std::to_string(n), 1).x(), 0.1 * n + 0.01, 1e-12);
    }
}

// Node "grow" scaled over frames 0 to 10 in each of two stacks alike; the
// keys are on the Y channel only, which sets the stack's range as well.
FbxSceneOut scalingStacks() {
    FbxSceneOut s;
    s.model(1, "grow", "Null");
    s.oo(1, 0);
    for (std::int64_t stack : {50, 60}) {
        s.object("AnimationStack", stack, "Take" + std::to_string(stack), "AnimStack", "");
        s.object("AnimationLayer", stack + 1, "Base", "AnimLayer", "");
        FbxOutRecord& node = s.object("AnimationCurveNode", stack + 2, "S", "AnimCurveNode", "");
        for (const char* d : {"d|X", "d|Y", "d|Z"}) FbxSceneOut::p1(node, d, "Number", 1);
        FbxOutRecord& curve = s.object("AnimationCurve", stack + 3, "", "AnimCurve", "");
        curve.add("Default", {FbxOut::D(1)});
        curve.add("KeyTime", {FbxOut::Al({0, 10 * kTicksPerFrame30})});
        curve.add("KeyValueFloat", {FbxOut::Af({1, 3})});
        curve.add("KeyAttrFlags", {FbxOut::Ai({4})});
        curve.add("KeyAttrDataFloat", {FbxOut::Af({0, 0, 0, 0})});
        curve.add("KeyAttrRefCount", {FbxOut::Ai({2})});
        s.oo(stack + 1, stack);
        s.oo(stack + 2, stack + 1);
        s.op(stack + 2, 1, "Lcl Scaling");
        s.op(stack + 3, stack + 2, "d|Y");
    }
    return s;
}

TEST(FbxSceneRules, ScaleOnlyAnimationAndSeparateStacks) {
    const FbxImportResult r = importFbxBytes(scalingStacks().write({}));
    ASSERT_TRUE(r.ok) << r.log;
    const Node* grow = findByName(r.asset.root, "grow");
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->transformMode, Instance::TrsForm);
    ASSERT_EQ(r.asset.animations.size(), 2u) << r.log;
    for (const Animation& a : r.asset.animations) {
        SCOPED_TRACE(a.name);
        ASSERT_EQ(a.channels.size(), 1u);
        EXPECT_EQ(a.channels[0].target.path, "scale");
        EXPECT_EQ(a.channels[0].target.node, grow->id);
        const Animation::Sampler& sampler = a.samplers[std::size_t(a.channels[0].sampler)];
        ASSERT_EQ(sampler.keyCount(), 10u);
        EXPECT_NEAR((sampler.keyValue(5) - Eigen::Vector3d(1, 2, 1)).norm(), 0, 1e-6);
    }
    const Animation::Sampler& first = r.asset.animations[0].samplers[0];
    const Animation::Sampler& second = r.asset.animations[1].samplers[0];
    EXPECT_NE(first.input, second.input);
    EXPECT_NE(first.output, second.output);
}

} // namespace
} // namespace tsnx::test
