/*
 * Checks flattening, which bakes node transforms into the meshes and merges the instances
 * according to a mode. The tests cover the merged geometry and material ids, the material copies
 * that scaled instances need for their thickness, what happens to lights, animations and skins,
 * and the text commands that choose a mode or a scale. Flattening rewrites the asset in place and
 * records a mode in it, which affects later calls, so anything needed from the old state is saved
 * first. The last test sends one random scene through both Assimp and the asset and compares the
 * world-space points.
 */
#include "asset/Asset.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "asset/tests/AssetTestSupport.h"

#include "mesh/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>

#include <Eigen/Geometry>

#include <algorithm>
#include <memory>
#include <random>

namespace tsnx {
namespace {

// Nodes start in matrix form, where the separate translation, rotation and scale are ignored. A
// mesh index of -1 makes a node without geometry.
Node instance(std::int32_t mesh, const Eigen::Matrix4d& matrix) {
    Node node;
    node.meshIndex = mesh;
    node.matrix = matrix;
    return node;
}

Eigen::Matrix4d translation(double x, double y, double z) {
    return Eigen::Affine3d(Eigen::Translation3d(x, y, z)).matrix();
}

std::shared_ptr<Material> flatMaterial(const std::string& name, std::int32_t alphaMode) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->alphaMode = alphaMode;
    return m;
}

TEST(Flattening, TwoInstancesMergeIntoOneMeshInFullMode) {
    Asset asset;
    asset.meshes = {test::triangleMesh(0)};
    asset.root.children = {instance(0, Eigen::Matrix4d::Identity()), instance(0, translation(10, 0, 0))};
    asset.skins.push_back(std::make_shared<Skin>());
    asset.flatten(FlattenFull, {});
    ASSERT_EQ(asset.meshes.size(), 1u);
    ASSERT_EQ(asset.root.children.size(), 1u);
    EXPECT_EQ(asset.root.children[0].meshIndex, 0);
    EXPECT_TRUE(asset.root.children[0].isIdentityTransform());
    const Mesh& merged = *asset.meshes[0];
    // The second copy of the triangle is moved by 10 in x, and its indices by 3, the vertex count
    // of the first. Both use material 0, so no per-face ids are stored.
    EXPECT_EQ(merged.positions->vec(), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0, 0, 11, 0, 0, 10, 1, 0}));
    EXPECT_EQ(merged.indices.vec(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(merged.materialIndex, 0);
    EXPECT_TRUE(merged.faceMaterials.empty());
    EXPECT_TRUE(asset.skins.empty());
    EXPECT_EQ(asset.flattenMode, FlattenFull);
}

TEST(Flattening, SingleUntransformedMeshOnlyMarksTheAsset) {
    Asset asset;
    asset.meshes = {test::triangleMesh(0)};
    asset.root.children = {instance(0, Eigen::Matrix4d::Identity())};
    // This is the mesh pointer; comparing it later shows that the mesh object was not replaced.
    const auto positions = asset.meshes[0];
    asset.flatten(FlattenFull, {});
    EXPECT_EQ(asset.flattenMode, 1);
    EXPECT_EQ(asset.meshes[0], positions);
    test::CapturedLog log;
    // The first call left 1 as the recorded mode. Asking for full flattening again is therefore
    // refused with a warning, while the request by opacity below stays quiet: a later call is
    // judged by the recorded mode, not by the one first asked for.
    asset.flatten(FlattenFull, {});
    EXPECT_EQ(log.text(), "WARNING: Skipping flattening. Asset has been flattened with a different mode before.\n");
    test::CapturedLog quiet;
    asset.flatten(FlattenByOpacity, {});
    EXPECT_EQ(quiet.text(), "");
}

TEST(Flattening, ModesGroupByOpacityOrMergeWithPerFaceIds) {
    for (std::int32_t mode : {FlattenByOpacity, FlattenFull, FlattenFullKeepAlpha}) {
        Asset asset;
        // The scene is built afresh for each mode because flattening rewrites the asset, and full
        // mode also changes a material.
        asset.materials = {flatMaterial("A", Material::Opaque), flatMaterial("B", Material::Blend)};
        asset.meshes = {test::triangleMesh(0), test::triangleMesh(1)};
        asset.root.children = {instance(0, translation(1, 0, 0)), instance(1, translation(2, 0, 0))};
        asset.flatten(mode, {});
        if (mode == FlattenByOpacity) {
            ASSERT_EQ(asset.meshes.size(), 2u) << mode;
            // The order of the groups is left open, so the material indices are sorted before they
            // are compared.
            std::vector<std::int32_t> materials{asset.meshes[0]->materialIndex, asset.meshes[1]->materialIndex};
            std::sort(materials.begin(), materials.end());
            EXPECT_EQ(materials, (std::vector<std::int32_t>{0, 1}));
            EXPECT_TRUE(asset.meshes[0]->faceMaterials.empty());
            EXPECT_TRUE(asset.meshes[1]->faceMaterials.empty());
            continue;
        }
        ASSERT_EQ(asset.meshes.size(), 1u) << mode;
        EXPECT_EQ(asset.meshes[0]->faceMaterials.vec(), (std::vector<std::uint32_t>{0, 1})) << mode;
        // Full mode turns the blended material opaque when it merges the two; the variant that
        // keeps alpha leaves it blended.
        EXPECT_EQ(asset.materials[1]->alphaMode, mode == FlattenFull ? Material::Opaque : Material::Blend) << mode;
    }
}

TEST(Flattening, ThicknessCopiesPerInstanceScale) {
    struct Case {
        double second;
        std::size_t materials;
    };
    // A scale of 1.00005 is close enough to 1 to keep the shared material, 1.001 is not. With 3,
    // the first thickness component of the copy becomes 3 * 0.5 = 1.5, and 7, 8 and 9 are left
    // alone.
    for (const Case& c : {Case{3.0, 2}, Case{1.00005, 1}, Case{1.001, 2}}) {
        Asset asset;
        auto volume = flatMaterial("volume", Material::Opaque);
        volume->setValue(Thickness, {0.5, 7, 8, 9});
        asset.materials = {volume};
        asset.meshes = {test::triangleMesh(0)};
        asset.root.children = {instance(0, Eigen::Matrix4d::Identity()),
                               instance(0, Eigen::Affine3d(Eigen::Scaling(c.second)).matrix())};
        const std::int32_t scaledNode = asset.root.children[1].id;
        const MaterialOverrides overrides = asset.scaleThicknessForInstances();
        ASSERT_EQ(asset.materials.size(), c.materials) << c.second;
        EXPECT_EQ((*asset.materials[0]->findValue(Thickness))[0], 0.5);
        if (c.materials == 1) {
            EXPECT_TRUE(overrides.empty());
            continue;
        }
        EXPECT_EQ(*asset.materials[1]->findValue(Thickness), (Material::Value{c.second * 0.5, 7, 8, 9}));
        // The outer key is the node id of the scaled instance; its entry for 0 holds 1, the index
        // of the appended material copy.
        EXPECT_EQ(overrides.at(scaledNode).at(0), 1);
    }

    // Full mode: the scale-3 instance's triangle takes the copy.
    Asset asset;
    auto volume = flatMaterial("volume", Material::Opaque);
    volume->setValue(Thickness, {0.5, 0, 0, 0});
    asset.materials = {volume};
    asset.meshes = {test::triangleMesh(0)};
    asset.root.children = {instance(0, Eigen::Matrix4d::Identity()),
                           instance(0, Eigen::Affine3d(Eigen::Scaling(3.0)).matrix())};
    Asset transforms = asset;
    // Assignment shares mesh pointers between assets, so the second asset gets its own triangle
    // before the first one is flattened.
    transforms.meshes = {test::triangleMesh(0)};
    asset.flatten(FlattenFull, {});
    EXPECT_EQ(asset.meshes[0]->faceMaterials.vec(), (std::vector<std::uint32_t>{0, 1}));
    transforms.flatten(FlattenTransforms, {});
    EXPECT_TRUE(transforms.meshes[0]->faceMaterials.empty());
    EXPECT_EQ(transforms.materials.size(), 2u);
}

TEST(Flattening, LightNodesKeepTheirWorldMatricesAndSkinsGo) {
    Asset asset;
    asset.meshes = {test::triangleMesh(0)};
    Node parent = instance(0, Eigen::Affine3d(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ())).matrix());
    // The lamp has no mesh and sits below a rotated parent, so its world matrix differs from its
    // local one.
    Node lamp = instance(-1, translation(1, 2, 3));
    lamp.name = "lamp";
    lamp.lightIndex = 1;
    parent.children.push_back(lamp);
    asset.root.children = {parent, instance(0, translation(5, 0, 0))};
    asset.lights.resize(2);
    Animation animation;
    animation.channels.push_back({});
    asset.animations = {animation};
    // Taken before flattening: a light node with an id at or above this value was created by the
    // call, so the lamp's old id does not carry over.
    const std::int32_t before = peekNextNodeId();
    asset.flatten(FlattenTransforms, {});
    EXPECT_TRUE(asset.animations.empty());
    ASSERT_EQ(asset.root.children.size(), 2u);
    // The lamp now hangs directly below the root, so its own matrix has to take in the parent's
    // rotation.
    const Node& light = asset.root.children[1];
    EXPECT_EQ(light.lightIndex, 1);
    EXPECT_EQ(light.name, "lamp");
    EXPECT_GE(light.id, before);
    EXPECT_TRUE(light.matrix.isApprox(parent.matrix * lamp.matrix, 1e-15));
    EXPECT_EQ(asset.meshes[0]->indices.size(), 6u);
}

TEST(Flattening, ModesWithoutGroupsDropEveryMeshReference) {
    Asset asset;
    asset.meshes = {std::make_shared<Mesh>(), std::make_shared<Mesh>()};
    asset.root.children = {instance(0, translation(1, 0, 0)), instance(1, Eigen::Matrix4d::Identity())};
    asset.flatten(FlattenByMaterial, {});
    EXPECT_TRUE(asset.meshes.empty());
    // The mesh list is empty by now, so an index other than -1 would point past its end.
    for (const Node& child : asset.root.children) EXPECT_EQ(child.meshIndex, -1);
}

TEST(Flattening, ModeWordsAndTheAutomaticChoice) {
    // The expected lines include plain progress messages as well as warnings, so the test fixes
    // the log level instead of relying on the one in force.
    test::LogLevelScope level(3);
    Asset still;
    struct Case {
        const char* text;
        bool preferMaterial;
        std::int32_t mode;
        const char* line;
    };
    const Case cases[] = {
        {"none", false, FlattenNone, "WARNING: Flattening mode set to 'none', skipping flattening\n"},
        {"transforms", false, FlattenTransforms, "Flattening mesh transformations.\n"},
        {"byopacity", false, FlattenByOpacity, "Performing flattening by opacity.\n"},
        {"bymaterial", false, FlattenByMaterial, "Performing flattening by material.\n"},
        {"full", false, FlattenFull, "Performing full flattening.\n"},
        {"fullkeepalpha", false, FlattenFullKeepAlpha, "Performing full flattening, keeping alpha.\n"},
        {"auto", false, FlattenByOpacity, "Performing flattening by opacity.\n"},
        {"auto", true, FlattenByMaterial, "Performing flattening by material.\n"},
    };
    for (const Case& c : cases) {
        test::CapturedLog log;
        std::int32_t mode = -7;
        EXPECT_TRUE(parseFlattenMode(still, c.text, mode, c.preferMaterial)) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
        EXPECT_EQ(log.text(), c.line) << c.text;
    }
    Asset animated;
    Animation animation;
    // One channel, even an empty one, is enough to count as animated. The automatic choice is then
    // no flattening, in spite of the preference for material, and the call still succeeds.
    animation.channels.push_back({});
    animated.animations = {animation};
    test::CapturedLog log;
    std::int32_t mode = -7;
    EXPECT_TRUE(parseFlattenMode(animated, "auto", mode, true));
    EXPECT_EQ(mode, FlattenNone);
    EXPECT_EQ(log.text(), "Skipping flattening to preserve animations.\n");
    // Words are matched with their case, so the capital letter makes this one unknown.
    EXPECT_FALSE(parseFlattenMode(still, "Full", mode, false));
    EXPECT_EQ(mode, FlattenNone);

    // The command: "auto" reads the setting, lower-cased.
    const std::string saved = getStringSetting(StringSettingId::FlatteningMode)->value;
    // The checks from here to the restoring call use EXPECT on purpose of order: an ASSERT would
    // leave the test early, and the changed setting would reach the tests that follow.
    setStringSetting(StringSettingId::FlatteningMode, "FULL");
    Asset scene;
    scene.meshes = {test::triangleMesh(0)};
    scene.root.children = {instance(0, translation(1, 0, 0)), instance(0, translation(2, 0, 0))};
    EXPECT_EQ(flattenAsset(scene, "auto", {}).code(), 0);
    EXPECT_EQ(scene.flattenMode, FlattenFull);
    const tsn::Status invalid = flattenAsset(scene, "sideways", {});
    EXPECT_EQ(invalid.code(), 4);
    EXPECT_STREQ(invalid.message(), "Invalid flatten mode.");
    setStringSetting(StringSettingId::FlatteningMode, saved);
}

TEST(Flattening, ScaleCommandTakesNumbersAndPercentages) {
    struct Case {
        const char* text;
        int code;
        double scale;
    };
    // Zero and negative factors are accepted. A trailing percent sign divides by 100, so 50% gives
    // 0.5; a second sign is an error, as is empty text, and the root then keeps its scale of 1.
    for (const Case& c : {Case{"2.5", 0, 2.5}, Case{"50%", 0, 0.5}, Case{"-1", 0, -1}, Case{"0", 0, 0},
                          Case{"abc", 1, 1}, Case{"5%%", 1, 1}, Case{"", 1, 1}}) {
        Asset asset;
        const tsn::Status status = scaleAsset(asset, c.text);
        EXPECT_EQ(status.code(), c.code) << c.text;
        if (c.code != 0) {
            EXPECT_STREQ(status.message(), "Scale parameter should be a number.");
        }
        EXPECT_EQ(asset.root.scale.x(), c.scale) << c.text;
    }
}

// Mode 2 against Assimp's pre-transformation of the same scene: the same
// world-space positions per material and the same triangle count.
TEST(Flattening, ByMaterialMatchesAssimpsPreTransformedVertices) {
    // The fixed seed makes a run repeatable. The numbers may still differ between standard
    // libraries, which does no harm because both sides are fed from the same meshes and matrices.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-2, 2);
    Asset asset;
    asset.materials = {flatMaterial("A", Material::Opaque), flatMaterial("B", Material::Opaque)};
    for (int m = 0; m < 4; ++m) {
        auto mesh = std::make_shared<Mesh>();
        // Two rounds of six coordinates make four vertices, used by two triangles that share the
        // edge between vertices 1 and 2.
        for (int v = 0; v < 6; ++v) mesh->positions->push_back(coordinate(random));
        for (int v = 0; v < 6; ++v) mesh->positions->push_back(coordinate(random));
        mesh->indices = tsn::UIntVector{0, 1, 2, 1, 3, 2};
        mesh->materialIndex = m % 2;
        asset.meshes.push_back(mesh);
    }
    for (int i = 0; i < 6; ++i) {
        const Eigen::Affine3d placed = Eigen::Translation3d(coordinate(random), coordinate(random), 0) *
                                       Eigen::AngleAxisd(coordinate(random), Eigen::Vector3d(1, 2, 3).normalized()) *
                                       Eigen::Scaling(1.0 + i * 0.5, 1.0, 2.0);
        // The nodes use meshes 0, 1, 2, 3, 0, 1, and the last one also has a child with mesh 1.
        // That makes seven instances with 14 triangles, three of them with material 0 and four
        // with material 1. The child checks that transforms are multiplied down the tree.
        Node node = instance(i % 4, placed.matrix());
        if (i == 5) node.children.push_back(instance(1, translation(0, 0, 1)));
        asset.root.children.push_back(node);
    }

    // The same scene for Assimp.
    auto* scene = new aiScene;
    // Assimp's destructors release these arrays with delete[], so each one is allocated with new[]
    // and belongs to a single object.
    scene->mNumMaterials = 2;
    scene->mMaterials = new aiMaterial*[2]{new aiMaterial, new aiMaterial};
    scene->mNumMeshes = 4;
    scene->mMeshes = new aiMesh*[4];
    for (unsigned m = 0; m < 4; ++m) {
        auto* mesh = new aiMesh;
        const Mesh& source = *asset.meshes[m];
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = 4;
        mesh->mVertices = new aiVector3D[4];
        for (unsigned v = 0; v < 4; ++v) {
            // ai_real is float unless Assimp is built for double precision, so positions can lose
            // digits here; the tolerance at the end allows for that.
            mesh->mVertices[v] = aiVector3D(ai_real((*source.positions)[3 * v]), ai_real((*source.positions)[3 * v + 1]),
                                            ai_real((*source.positions)[3 * v + 2]));
        }
        mesh->mNumFaces = 2;
        mesh->mFaces = new aiFace[2];
        for (unsigned f = 0; f < 2; ++f) {
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f].mIndices = new unsigned[3];
            for (unsigned c = 0; c < 3; ++c) mesh->mFaces[f].mIndices[c] = source.indices[3 * f + c];
        }
        mesh->mMaterialIndex = unsigned(source.materialIndex);
        scene->mMeshes[m] = mesh;
    }
    auto toAssimp = [](const Node& node) {
        auto* out = new aiNode;
        const Eigen::Matrix4d& m = node.matrix;
        // The entries are passed row by row. Eigen stores a Matrix4d by columns, so copying its
        // raw memory would transpose the transform and put the translation in the bottom row.
        out->mTransformation = aiMatrix4x4(ai_real(m(0, 0)), ai_real(m(0, 1)), ai_real(m(0, 2)), ai_real(m(0, 3)),
                                           ai_real(m(1, 0)), ai_real(m(1, 1)), ai_real(m(1, 2)), ai_real(m(1, 3)),
                                           ai_real(m(2, 0)), ai_real(m(2, 1)), ai_real(m(2, 2)), ai_real(m(2, 3)),
                                           ai_real(m(3, 0)), ai_real(m(3, 1)), ai_real(m(3, 2)), ai_real(m(3, 3)));
        out->mNumMeshes = 1;
        out->mMeshes = new unsigned[1]{unsigned(node.meshIndex)};
        return out;
    };
    scene->mRootNode = new aiNode;
    scene->mRootNode->mNumChildren = 6;
    scene->mRootNode->mChildren = new aiNode*[6];
    for (unsigned i = 0; i < 6; ++i) {
        aiNode* child = toAssimp(asset.root.children[i]);
        child->mParent = scene->mRootNode;
        for (const Node& grandchild : asset.root.children[i].children) {
            aiNode* leaf = toAssimp(grandchild);
            leaf->mParent = child;
            child->addChildren(1, &leaf);
        }
        scene->mRootNode->mChildren[i] = child;
    }
    // Through Assimp's own binary format, so that its importer runs the step.
    std::unique_ptr<aiScene> owned(scene);
    Assimp::Exporter exporter;
    // The blob belongs to the exporter and the imported scene to the importer, so both objects
    // stay in scope while their data is read, and neither result is deleted here.
    const aiExportDataBlob* blob = exporter.ExportToBlob(owned.get(), "assbin");
    ASSERT_NE(blob, nullptr) << exporter.GetErrorString();
    Assimp::Importer importer;
    const aiScene* flat = importer.ReadFileFromMemory(blob->data, blob->size, aiProcess_PreTransformVertices, "assbin");
    ASSERT_NE(flat, nullptr) << importer.GetErrorString();
    // Points are collected by material because the two sides may split a material into different
    // meshes.
    std::map<unsigned, std::vector<std::array<float, 3>>> expected;
    unsigned expectedTriangles = 0;
    for (unsigned m = 0; m < flat->mNumMeshes; ++m) {
        const aiMesh* mesh = flat->mMeshes[m];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            expected[mesh->mMaterialIndex].push_back({float(p.x), float(p.y), float(p.z)});
        }
        expectedTriangles += mesh->mNumFaces;
    }

    // This has to come after the Assimp scene is built, because flattening replaces the meshes and
    // nodes that scene is copied from.
    asset.flatten(FlattenByMaterial, {});
    std::map<unsigned, std::vector<std::array<float, 3>>> got;
    unsigned triangles = 0;
    for (const auto& mesh : asset.meshes) {
        triangles += unsigned(mesh->triangleCount());
        const auto flatMaterial = unsigned(mesh->materialIndex);
        for (std::size_t v = 0; v < mesh->vertexCount(); ++v) {
            got[flatMaterial].push_back({float((*mesh->positions)[3 * v]), float((*mesh->positions)[3 * v + 1]),
                                     float((*mesh->positions)[3 * v + 2])});
        }
    }
    EXPECT_EQ(triangles, expectedTriangles);
    ASSERT_EQ(got.size(), expected.size());
    for (auto& [flatMaterial, points] : expected) {
        // For a material missing on this side, operator[] adds an empty list; the size check below
        // then ends the test before the loop can index past it.
        auto& mine = got[flatMaterial];
        ASSERT_EQ(mine.size(), points.size());
        // The two sides may emit vertices in a different order, so the points are sorted by x,
        // then y, then z and compared in pairs.
        std::sort(points.begin(), points.end());
        std::sort(mine.begin(), mine.end());
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(mine[i][std::size_t(c)], points[i][std::size_t(c)], 1e-4);
        }
    }
}

} // namespace
} // namespace tsnx
