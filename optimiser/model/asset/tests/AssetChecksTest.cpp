/*
 * Runs the consistency checks and repairs of an asset on one-triangle meshes: index and value
 * checks, UV sets that materials read but meshes lack, unused UV sets, default and transparent
 * materials, the root transform and material queries. Meshes refer to materials by index, so the
 * repairs are judged by the material list and the mesh indices together. Log text is captured and
 * mostly compared word for word, so a changed message breaks these tests even when the result is
 * right.
 */
#include "asset/Asset.h"
#include "asset/tests/AssetTestSupport.h"
#include "mesh/tests/MeshTestSupport.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// A material of -1 means none is assigned. All UV sets get the same coordinates, so a test that
// must tell them apart has to change one.
std::shared_ptr<Mesh> triangle(std::int32_t material, std::size_t uvSets) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2};
    mesh->materialIndex = material;
    for (std::size_t k = 0; k < uvSets; ++k) {
        mesh->getOrCreateUVSet(k) = tsn::DoubleVector{0, 0, 1, 0, 0, 1};
        mesh->getOrCreateUVIndices(k) = tsn::UIntVector{0, 1, 2};
    }
    return mesh;
}

// Each pair makes the slot read the given UV set through a texture of its own; an empty list gives
// a material without textures.
std::shared_ptr<Material> readingSets(const std::string& name, std::vector<std::pair<AttributeSlot, std::int32_t>> slots) {
    auto material = std::make_shared<Material>();
    material->name = name;
    for (auto [slot, set] : slots) material->setTexture(slot, std::make_shared<Texture>(2, 2, 0), set, TextureTransform{});
    return material;
}

std::int32_t setOf(const Material& material, AttributeSlot slot) {
    // The instance is dereferenced unchecked, so ask only for slots that have a texture; for
    // others getTextureInstance gives an empty result.
    return material.getTextureInstance(slot)->texCoordSet();
}

using test::LogLevelScope;

TEST(AssetChecks, AttributeSizeLinesNameTheMesh) {
    LogLevelScope level(3);
    Asset empty;
    {
        test::CapturedLog log;
        EXPECT_TRUE(empty.checkAttributeSizes(false, false));
        EXPECT_TRUE(empty.validateMeshes(false));
        EXPECT_EQ(log.text(), "");
    }
    Asset asset;
    for (int i = 0; i < 4; ++i) asset.meshes.push_back(triangle(0, 0));
    asset.meshes[1]->name = "lid";
    // The triangle has three vertices, so index 7 here and 9 below point past the end. Both meshes
    // must be reported, so this check carries on after the first failure, unlike validateMeshes.
    asset.meshes[1]->indices[2] = 7;
    asset.meshes[3]->indices[2] = 9;
    test::CapturedLog log;
    EXPECT_FALSE(asset.checkAttributeSizes(false, false));
    const std::string text = log.text();
    // Position 0 shows that the valid mesh 0 wrote nothing before this line. A name is added in
    // brackets only when the mesh has one.
    EXPECT_EQ(text.find("ERROR: Mesh #1 ('lid'): "), 0u) << text;
    EXPECT_NE(text.find("\nERROR: Mesh #3: "), std::string::npos) << text;
    test::CapturedLog quietLog;
    // The second flag silences the messages but leaves the result as it was.
    EXPECT_FALSE(asset.checkAttributeSizes(false, true));
    EXPECT_EQ(quietLog.text(), "");
}

TEST(AssetChecks, ValidateMeshesStopsAtTheFirstBadValue) {
    LogLevelScope level(3);
    Asset asset;
    asset.meshes = {triangle(0, 1), triangle(0, 1), triangle(0, 1)};
    asset.meshes[0]->indices = tsn::UIntVector{0, 1}; // skipped: no triangle
    asset.meshes[1]->uvSets[0][0] = NAN;
    asset.meshes[2]->uvSets[0][0] = NAN;
    test::CapturedLog log;
    EXPECT_FALSE(asset.validateMeshes(false));
    const std::string text = log.text();
    EXPECT_EQ(text.find("ERROR: Mesh #1: "), 0u) << text;
    EXPECT_EQ(text.find("Mesh #2"), std::string::npos) << text;
    // Both bad values have to be cleared before the check passes, as the second was merely hidden
    // behind the first. Mesh 0 still has its two indices and does not count as a failure.
    asset.meshes[1]->uvSets[0][0] = 0;
    asset.meshes[2]->uvSets[0][0] = 0;
    EXPECT_TRUE(asset.validateMeshes(false));
}

TEST(AssetChecks, MissingUVSetsAreReportedAndRepairedWithOneCopy) {
    LogLevelScope level(3);
    Asset asset;
    // Wood reads sets 0 and 2 while its two meshes have only set 0, so just the occlusion texture
    // is out of reach. The third mesh uses plain, which reads nothing, and must stay untouched.
    asset.materials = {readingSets("wood", {{BaseColor, 0}, {Occlusion, 2}}), readingSets("plain", {})};
    asset.meshes = {triangle(0, 1), triangle(0, 1), triangle(1, 0)};
    asset.meshes[0]->name = "a";
    {
        test::CapturedLog log;
        asset.checkMaterialUVSets(false, false);
        EXPECT_EQ(log.text(),
                  "WARNING: Mesh 'a' (0) has material 'wood' (0) assigned that requires a UV channel (2) that the mesh "
                  "does not provide.\n"
                  "WARNING: Mesh '' (1) has material 'wood' (0) assigned that requires a UV channel (2) that the mesh "
                  "does not provide.\n");
        EXPECT_EQ(asset.materials.size(), 2u);
    }
    test::CapturedLog log;
    // The first flag mutes the report on each mesh and the second turns on the repair, which
    // writes its own line for each mesh repaired.
    asset.checkMaterialUVSets(true, true);
    EXPECT_EQ(log.text(), "WARNING: Ignoring textures for unavailable UV sets.\n"
                          "WARNING: Ignoring textures for unavailable UV sets.\n");
    // Both meshes lack the same set, so they share one copy appended at index 2. The original
    // keeps its occlusion texture, because another mesh might provide set 2.
    ASSERT_EQ(asset.materials.size(), 3u);
    EXPECT_EQ(asset.meshes[0]->materialIndex, 2);
    EXPECT_EQ(asset.meshes[1]->materialIndex, 2);
    EXPECT_EQ(asset.meshes[2]->materialIndex, 1);
    EXPECT_EQ(asset.materials[2]->name, "wood");
    EXPECT_TRUE(asset.materials[2]->getTextureInstance(BaseColor));
    EXPECT_FALSE(asset.materials[2]->getTextureInstance(Occlusion));
    EXPECT_TRUE(asset.materials[0]->getTextureInstance(Occlusion));
}

TEST(AssetChecks, NegativeAndOversizedUVSetNumbersAreNotProvided) {
    LogLevelScope level(3);
    // The mesh provides set 0 alone, so each of these numbers must be treated as missing, without
    // wrapping round to a valid index. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int literal.
    for (const std::int32_t set : {-1, -2147483647 - 1, 64, 2147483647}) {
        Asset asset;
        asset.materials = {readingSets("bad", {{BaseColor, 0}, {Occlusion, set}})};
        asset.meshes = {triangle(0, 1)};
        asset.meshes[0]->name = "m";
        test::CapturedLog log;
        asset.checkMaterialUVSets(false, true);
        EXPECT_EQ(log.text(), "WARNING: Mesh 'm' (0) has material 'bad' (0) assigned that requires a UV channel (" +
                                  std::to_string(set) +
                                  ") that the mesh does not provide.\n"
                                  "WARNING: Ignoring textures for unavailable UV sets.\n")
            << set;
        // The repair appends a copy even though a single mesh uses the material, so the mesh moves
        // from index 0 to index 1.
        ASSERT_EQ(asset.materials.size(), 2u);
        EXPECT_EQ(asset.meshes[0]->materialIndex, 1);
        EXPECT_TRUE(asset.materials[1]->getTextureInstance(BaseColor));
        EXPECT_FALSE(asset.materials[1]->getTextureInstance(Occlusion));
    }
}

TEST(AssetChecks, UnusedUVSetsAreDiscardedFromTheTopDown) {
    struct Case {
        const char* what;
        std::size_t sets;
        std::int32_t materialReads; // -1: set 0 only
        std::size_t setsAfter;
        std::int32_t readAfter;
    };
    // In the second case sets 0 and 3 are read. Removing set 2 moves set 3 down to 2, and removing
    // set 1 moves it down to 1, so the emissive slot must follow from 3 to 1 and two sets are
    // left.
    const Case cases[] = {
        {"sets 1 and 2 unused", 3, 0, 1, 0},
        {"set 3 read, 1 and 2 unused", 4, 3, 2, 1},
    };
    for (const Case& c : cases) {
        Asset asset;
        asset.materials = {readingSets("m", {{BaseColor, 0}, {Emissive, c.materialReads}})};
        asset.meshes = {triangle(0, c.sets)};
        asset.meshes[0]->getOrCreateUVSet(c.sets - 1)[0] = 0.25; // marks the last set
        asset.discardUnusedUVSets();
        EXPECT_EQ(asset.meshes[0]->numUVSets(), c.setsAfter) << c.what;
        EXPECT_EQ(setOf(*asset.materials[0], Emissive), c.readAfter) << c.what;
        EXPECT_EQ(setOf(*asset.materials[0], BaseColor), 0) << c.what;
        // Finding the marker in set 1 proves that the data of the old set 3 moved along with its
        // number, and that the unused sets were the ones dropped.
        if (c.readAfter > 0) EXPECT_EQ((*asset.meshes[0]->getUVSet(1))[0], 0.25) << c.what;
    }

    // The material is shared with a mesh of two materials: nothing is removed.
    Asset shared;
    shared.materials = {readingSets("m", {{BaseColor, 0}}), readingSets("n", {})};
    auto multi = triangle(0, 2);
    // Face materials hold one entry per triangle, so a second triangle is needed for a second
    // material.
    multi->indices = tsn::UIntVector{0, 1, 2, 0, 2, 1};
    multi->faceMaterials = tsn::UIntVector{0, 1};
    shared.meshes = {triangle(0, 2), multi};
    shared.discardUnusedUVSets();
    EXPECT_EQ(shared.meshes[0]->numUVSets(), 2u);
}

TEST(AssetChecks, DefaultMaterialAndTransparency) {
    Asset asset;
    auto perFace = triangle(-1, 0);
    perFace->faceMaterials = tsn::UIntVector{0};
    asset.meshes = {triangle(-1, 0), perFace};
    asset.assignDefaultMaterial();
    // A new Asset already holds one material at index 0, so the default is appended at index 1.
    // The mesh with a material per face keeps -1, since its faces already name theirs.
    EXPECT_EQ(asset.meshes[0]->materialIndex, 1);
    EXPECT_EQ(perFace->materialIndex, -1);
    EXPECT_EQ(perFace->faceMaterials.size(), 1u);

    // One instanced mesh with one opaque-coloured material: nothing changes,
    // not even the unused translucent material.
    Asset single;
    single.meshes = {triangle(0, 0)};
    single.materials[0]->setValue(BaseColor, {1, 1, 1, 1});
    auto translucent = std::make_shared<Material>();
    translucent->setValue(BaseColor, {1, 1, 1, 0.5});
    single.materials.push_back(translucent);
    Node node;
    node.meshIndex = 0;
    single.root.children.push_back(node);
    single.detectTransparentMaterials();
    EXPECT_EQ(translucent->alphaMode, Material::Opaque);
    // With an alpha of 0.5 on the material in use, the pass no longer leaves everything alone, and
    // the translucent material that no mesh uses turns to Blend too.
    single.materials[0]->setValue(BaseColor, {1, 1, 1, 0.5});
    single.detectTransparentMaterials();
    EXPECT_EQ(single.materials[0]->alphaMode, Material::Blend);
    EXPECT_EQ(translucent->alphaMode, Material::Blend);
}

TEST(AssetChecks, RootTransformIsBakedIntoTheChildren) {
    Asset identity;
    identity.root.children.emplace_back();
    // Even with nothing to bake, the children are switched to matrix form, while the root keeps
    // its own form.
    identity.bakeRootTransform(true);
    EXPECT_EQ(identity.root.transformMode, Instance::TrsForm);
    EXPECT_EQ(identity.root.children[0].transformMode, Instance::MatrixForm);

    Asset asset;
    asset.root.translation = {1, 0, 0};
    Node child;
    child.transformMode = Instance::TrsForm;
    child.translation = {0, 2, 0};
    asset.root.children.push_back(child);
    // The scaling is a setting shared beyond this test and reaches bakeRootTransform without being
    // passed, so the old value is put back right after the call to keep later tests unaffected.
    const double oldScaling = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    setDoubleSetting(DoubleSettingId::ExportScaling, 3);
    asset.bakeRootTransform(true);
    setDoubleSetting(DoubleSettingId::ExportScaling, oldScaling);
    EXPECT_TRUE(asset.root.getLocalTransform().isIdentity(0));
    Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
    expected.diagonal() << 3, 3, 3, 1;
    // The scale applies to the child's offset but not to the root's own translation: 3 * (0, 2, 0)
    // + (1, 0, 0) = (1, 6, 0).
    expected.block<3, 1>(0, 3) << 1, 6, 0;
    EXPECT_TRUE(asset.root.children[0].matrix.isApprox(expected, 1e-15));
    EXPECT_EQ(asset.root.children[0].transformMode, Instance::MatrixForm);
}

TEST(AssetChecks, MaterialQueries) {
    Asset asset;
    asset.materials = {readingSets("plain", {}), readingSets("bumpy", {{TSNormal, 0}}),
                       readingSets("shiny", {{BaseColor, 0}})};
    auto multi = triangle(0, 1);
    multi->indices = tsn::UIntVector{0, 1, 2, 0, 2, 1};
    // The faces use plain and shiny, so the mesh counts as textured through its second face,
    // although its own material index 0 is the untextured plain.
    multi->faceMaterials = tsn::UIntVector{0, 2};
    asset.meshes = {triangle(1, 1), multi, triangle(0, 1), triangle(-1, 1)};
    EXPECT_TRUE(asset.meshHasNormalMap(*asset.meshes[0]));
    EXPECT_TRUE(asset.meshNeedsTangents(*asset.meshes[0]));
    EXPECT_FALSE(asset.meshNeedsTangents(*multi));
    EXPECT_TRUE(asset.meshHasTexturedMaterial(*multi));
    EXPECT_FALSE(asset.meshHasTexturedMaterial(*asset.meshes[2]));
    EXPECT_FALSE(asset.meshHasTexturedMaterial(*asset.meshes[3]));
    std::vector<std::int32_t> textured;
    asset.texturedMaterialIndices(textured);
    // Bumpy has only a normal map and is still listed, so a texture in that slot is enough.
    EXPECT_EQ(textured, (std::vector<std::int32_t>{1, 2}));
    std::vector<std::uint64_t> with, several;
    asset.meshesWithMaterial(0, with);
    asset.multiMaterialMeshes(several);
    // Mesh 1 is not listed although its index and one of its faces name material 0: face materials
    // take it out of this query. The mesh with index -1 is grouped with the multi-material meshes,
    // even with one triangle.
    EXPECT_EQ(with, (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(several, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_TRUE(asset.anyMaterialUsesSlot(TSNormal));
    EXPECT_FALSE(asset.anyMaterialUsesSlot(Emissive));
    // A value that is not zero makes the slot count as used, even without a texture.
    asset.materials[0]->setValue(Emissive, {1, 0, 0, 0});
    EXPECT_TRUE(asset.anyMaterialUsesSlot(Emissive));
}

} // namespace
} // namespace tsnx
