/*
 * Checks which meshes of an asset are put together under each grouping mode. Meshes get key
 * records, the records are sorted, and equal keys form a group of mesh indices. As a by-product,
 * groupMeshes fills groupMaterials, which gives the meshes of a group a common material. Some
 * results also depend on process-wide settings, so tests that change one put the old value back.
 */
#include "asset/Asset.h"
#include "asset/tests/AssetTestSupport.h"
#include "mesh/tests/MeshTestSupport.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// Meshes 0..n-1, each a cube instanced once, using the given materials.
Asset assetWith(const std::vector<std::shared_ptr<Material>>& materials, const std::vector<std::int32_t>& meshMaterials) {
    Asset asset;
    asset.materials = materials;
    for (std::size_t i = 0; i < meshMaterials.size(); ++i) {
        auto mesh = std::make_shared<Mesh>(test::cube());
        mesh->materialIndex = meshMaterials[i];
        asset.meshes.push_back(mesh);
        // The node matters: a mesh that no node refers to does not appear in the groups.
        Node node;
        node.meshIndex = std::int32_t(i);
        asset.root.children.push_back(node);
    }
    return asset;
}

// Returns a new object each time, so two calls give materials that are equal in value but not
// identical. The by-material mode tells these apart.
std::shared_ptr<Material> plain(bool doubleSided = false) {
    auto m = std::make_shared<Material>();
    m->doubleSided = doubleSided;
    return m;
}

TEST(MeshGrouping, SortAndGroupKeyRecords) {
    // A record is an index followed by its keys. The last key weighs most in the sort: {0, 0} and
    // {1, 0} come before {0, 1}, where an ordinary left-to-right comparison would put {0, 1}
    // second.
    std::vector<KeyRecord> records{{0, {1, 0}}, {1, {0, 1}}, {2, {0, 0}}};
    sortKeyRecords(records);
    EXPECT_EQ(records[0].keys, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(records[1].keys, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(records[2].keys, (std::vector<std::size_t>{0, 1}));
    // Placed right after the record with the same keys, so the list is still in sorted order when
    // it is grouped.
    records.push_back({7, {0, 1}});
    EXPECT_EQ(groupKeyRecords(records), (IndexGroups{{2}, {0}, {1, 7}}));
}

TEST(MeshGrouping, ModesDecideWhichMeshesGoTogether) {
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Material>> materials;
        std::vector<std::int32_t> meshMaterials;
        std::uint32_t mode;
        IndexGroups expected;
    };
    // Both meshes can point at this one object, which lets them group by material; two separate
    // but equal objects do not in mode 2.
    const auto shared = plain();
    const Case cases[] = {
        {"double-sidedness, by opacity", {plain(), plain(true)}, {0, 1}, 1, {{0}, {1}}},
        {"double-sidedness, by material", {plain(), plain(true)}, {0, 1}, 2, {{0}, {1}}},
        {"double-sidedness, full", {plain(), plain(true)}, {0, 1}, 3, {{0, 1}}},
        {"double-sidedness, full keep alpha", {plain(), plain(true)}, {0, 1}, 4, {{0, 1}}},
        {"equal objects, by opacity", {plain(), plain()}, {0, 1}, 1, {{0, 1}}},
        {"equal objects, by material", {plain(), plain()}, {0, 1}, 2, {{0}, {1}}},
        {"one object, by material", {shared}, {0, 0}, 2, {{0, 1}}},
        {"separate meshes", {shared}, {0, 0}, 0, {{0}, {1}}},
        {"transforms", {shared}, {0, 0}, 6, {{0}, {1}}},
    };
    for (const Case& c : cases) {
        Asset asset = assetWith(c.materials, c.meshMaterials);
        // The text is printed on failure, as the loop would otherwise not show which row broke.
        EXPECT_EQ(asset.groupMeshes(c.mode, false), c.expected) << c.what;
    }
}

TEST(MeshGrouping, MixedMeshesStayAloneAndEmptyMeshesDropOut) {
    auto blended = plain();
    blended->alphaMode = Material::Blend;
    Asset asset = assetWith({plain(), blended}, {0, 0, 0, 0});
    // Mesh 0 gets one opaque and one blended triangle, so no single opacity describes it. Mesh 2
    // loses its triangles.
    asset.meshes[0]->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    asset.meshes[0]->faceMaterials = tsn::UIntVector{0, 1};
    asset.meshes[2]->indices.clear();
    EXPECT_EQ(asset.groupMeshes(1, false), (IndexGroups{{1, 3}, {0}}));
    // Full grouping does not look at opacity here: the mixed mesh joins the others, and even the
    // mesh without triangles stays in.
    EXPECT_EQ(asset.groupMeshes(3, false), (IndexGroups{{0, 1, 2, 3}}));
    EXPECT_EQ(asset.groupMeshMaterials(*asset.meshes[0], 1), (IndexGroups{{0}, {1}}));
    // Mode 0 does not divide the mesh's materials; the result is one group with nothing in it.
    EXPECT_EQ(asset.groupMeshMaterials(*asset.meshes[0], 0), IndexGroups(1));

    Asset unreferenced;
    unreferenced.meshes.push_back(std::make_shared<Mesh>(test::cube()));
    // Even mode 3, which keeps a mesh without triangles, leaves out one that no node uses.
    for (std::uint32_t mode : {0u, 1u, 2u, 3u, 4u, 6u}) EXPECT_TRUE(unreferenced.groupMeshes(mode, false).empty());
}

TEST(MeshGrouping, GroupMaterialsCarryTheComparedProperties) {
    auto masked = plain(true);
    masked->alphaMode = Material::Mask;
    masked->alphaCutoff = 0.3;
    Asset asset = assetWith({masked, plain()}, {0, 0, 1});
    asset.groupMeshes(1, false);
    // Entries are keyed by mesh index. The count is checked first because operator[] would insert
    // an empty pointer for a missing key, and the lines below dereference it.
    ASSERT_EQ(asset.groupMaterials.count(0), 1u);
    // Pointer comparison: meshes of one group share a single material object.
    EXPECT_EQ(asset.groupMaterials[0], asset.groupMaterials[1]);
    EXPECT_TRUE(asset.groupMaterials[0]->doubleSided);
    EXPECT_EQ(asset.groupMaterials[0]->alphaMode, Material::Mask);
    EXPECT_EQ(asset.groupMaterials[0]->alphaCutoff, 0.3);
    // The double-sided flag is always carried, so the plain group gets one too.
    ASSERT_EQ(asset.groupMaterials.count(2), 1u);
    EXPECT_NE(asset.groupMaterials[2], asset.groupMaterials[0]);
    EXPECT_FALSE(asset.groupMaterials[2]->doubleSided);
    EXPECT_EQ(asset.groupMaterials[2]->alphaMode, Material::Opaque);
}

TEST(MeshGrouping, TiledUVsKeepMeshesApartWhenAsked) {
    auto textured = plain();
    textured->setTexture(BaseColor, std::make_shared<Texture>(2, 2, 0), 0, TextureTransform{});
    Asset asset = assetWith({textured}, {0, 0});
    for (const auto& mesh : asset.meshes) {
        mesh->getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 0, 1};
        // All 36 corners point at UV 0, yet the mesh changed below counts as tiled. The check thus
        // goes by the stored UV values, not by the ones the corners use.
        mesh->getOrCreateUVIndices(0) = tsn::UIntVector(36u, 0u);
    }
    (*asset.meshes[1]->getUVSet(0))[2] = 4; // spans 4 in u
    // The setting outlives this test, so its old value is kept and restored at the end. An ASSERT
    // in between could return early and skip that.
    const bool old = getBoolSetting(BoolSettingId::DecimationPreserveTiledUVs)->value;
    getBoolSetting(BoolSettingId::DecimationPreserveTiledUVs)->value = true;
    EXPECT_TRUE(asset.hasTiledUVs(1, 1.0));
    EXPECT_FALSE(asset.hasTiledUVs(0, 1.0));
    // Keeping tiled meshes apart takes both the true argument and the setting; with the setting
    // off the same call merges them.
    EXPECT_EQ(asset.groupMeshes(2, true), (IndexGroups{{0}, {1}}));
    getBoolSetting(BoolSettingId::DecimationPreserveTiledUVs)->value = false;
    EXPECT_EQ(asset.groupMeshes(2, true), (IndexGroups{{0, 1}}));
    getBoolSetting(BoolSettingId::DecimationPreserveTiledUVs)->value = old;
}

TEST(MeshGrouping, PrintoutNamesUnnamedMeshesByIndex) {
    test::LogLevelScope level(4);
    const int oldLevel = getIntSetting(IntSettingId::LoggingInfoLevel)->value;
    getIntSetting(IntSettingId::LoggingInfoLevel)->value = 4;
    Asset asset = assetWith({plain()}, {0, 0, 0, 0, 0});
    asset.meshes[0]->name = "lid";
    // Capture starts just before the call, so only the grouping printout is compared. Mode 0 puts
    // each mesh in a group, and so on a line, of its own.
    test::CapturedLog log;
    asset.groupMeshes(0, false);
    getIntSetting(IntSettingId::LoggingInfoLevel)->value = oldLevel;
    EXPECT_EQ(log.text(), "Grouping meshes:\n[lid ]\n[mesh_1 ]\n[mesh_2 ]\n[mesh_3 ]\n[mesh_4 ]\n");
}

} // namespace
} // namespace tsnx
