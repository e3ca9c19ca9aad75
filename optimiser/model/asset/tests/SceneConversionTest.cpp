/*
 * Checks how an asset's nodes, meshes and materials turn into core tables, a merged mesh and a ray
 * scene. The nodes shift their meshes by distinct distances along x, so a surviving instance can
 * be told by its offset. The material test converts one asset twice, with a value set in between,
 * to show which normal source wins.
 */
#include "asset/Asset.h"
#include "asset/tests/AssetTestSupport.h"
#include "geometry/EmbreeScene.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// Entry (0, 3) of the matrix is the x translation, so showing(2, 3) places mesh 2 three units
// along x.
Node showing(std::int32_t mesh, double x) {
    Node node;
    node.meshIndex = mesh;
    node.matrix(0, 3) = x;
    return node;
}

TEST(SceneConversion, CoreScenesRewriteInstanceMeshIndices) {
    Asset asset;
    asset.meshes = {test::triangleMesh(0), test::triangleMesh(0), test::triangleMesh(0)};
    asset.root.children = {showing(1, 1), showing(2, 2), showing(2, 3)};
    tsn::MeshRecordList coreMeshes;
    tsn::InstanceRecordList instances;
    // Selecting mesh 2 drops the node showing mesh 1; both remaining instances must then point at
    // record 0, the place of mesh 2 in the shortened table.
    asset.toCoreScene(coreMeshes, instances, {2}, -1);
    ASSERT_EQ(coreMeshes.size(), 1u);
    EXPECT_EQ(coreMeshes.at(0).positions, asset.meshes[2]->positions.get());
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances.at(0).meshIndex, 0);
    // The transform is flat by columns: 12 = 3 * 4 + 0 is column 3, row 0, the x shift of the
    // second kept node.
    EXPECT_EQ(instances.at(1).transform[12], 3.0);

    // Every mesh gets a record, also one that no node shows.
    tsn::MeshRecordList all;
    tsn::InstanceRecordList allInstances;
    asset.toCoreScene(all, allInstances, {}, 0);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(allInstances.size(), 3u);
    EXPECT_EQ(allInstances.at(0).meshIndex, 1);
}

TEST(SceneConversion, MergedMeshesKeepOneMaterialOrPerFaceIds) {
    Asset asset;
    asset.meshes = {test::triangleMesh(1), test::triangleMesh(1), test::triangleMesh(0)};
    asset.root.children = {showing(0, 0), showing(1, 5), showing(2, 9)};
    TriangleSources sources;
    const auto same = asset.mergeMeshesOf({0, 1}, &sources);
    EXPECT_EQ(same->materialIndex, 1);
    EXPECT_TRUE(same->faceMaterials.empty());
    EXPECT_EQ(same->triangleCount(), 2u);
    EXPECT_FALSE(same->normals.empty());
    EXPECT_EQ(sources, (TriangleSources{{0, 0}, {1, 0}}));
    // An empty list takes all meshes. Materials 1 and 0 do not fit one index, so each triangle
    // gets its own entry.
    const auto mixed = asset.mergeMeshesOf({}, nullptr);
    EXPECT_EQ(mixed->faceMaterials.vec(), (std::vector<std::uint32_t>{1, 1, 0}));

    const std::int32_t scene = asset.buildRayScene({2}, nullptr);
    double bounds[6];
    tsn::getSceneBounds(std::uint32_t(scene), bounds);
    EXPECT_EQ(bounds[0], 9.0);
    EXPECT_EQ(bounds[3], 10.0);
    // The scene is held as a plain integer, so nothing releases it when the test's scope ends.
    tsn::releaseScene(std::uint32_t(scene));
}

TEST(SceneConversion, RenderTablesBindSlotsWithContentOnly) {
    Asset asset;
    auto plain = asset.materials[0];
    auto blended = std::make_shared<Material>();
    blended->alphaMode = Material::Blend;
    blended->doubleSided = true;
    blended->setValue(OSNormal, {1, 1, 1, 0.5});
    blended->setTexture(BaseColor, std::make_shared<Texture>(2, 1, TextureImage::RGB8), 1, TextureTransform{});
    asset.materials.push_back(blended);
    tsn::RenderMaterialSet tables;
    asset.toRenderMaterials(tables);
    ASSERT_EQ(tables.baseColor.size(), 2u);
    EXPECT_EQ(tables.baseColor.at(0).value[3], -1.0); // opaque: alpha forced to 1
    EXPECT_EQ(tables.baseColor.at(0).view.data, nullptr);
    EXPECT_NE(tables.baseColor.at(1).view.data, nullptr);
    EXPECT_EQ(tables.baseColor.at(1).view.width, 2u);
    EXPECT_EQ(tables.baseColor.at(1).uvSet, 1u);
    EXPECT_TRUE(tables.emissive.empty());
    // With OSNormal set and no TSNormal in either material, the table falls back to OSNormal,
    // whose fourth number, 0.5, becomes the scale. The material without a value gets 1.
    EXPECT_EQ(tables.normalFallback, 1);
    ASSERT_EQ(tables.normal.size(), 2u);
    EXPECT_EQ(tables.normal.at(1).normalScale, 0.5);
    EXPECT_EQ(tables.normal.at(0).normalScale, 1.0);
    ASSERT_EQ(tables.flags.size(), 2u);
    EXPECT_EQ(tables.flags.at(1).doubleSided, 1);

    // A TSNormal value on one material ends the fallback for the whole set, so material 1 goes
    // from scale 0.5 to 1.
    plain->setValue(TSNormal, {1, 1, 1, 1});
    tsn::RenderMaterialSet again;
    asset.toRenderMaterials(again);
    EXPECT_EQ(again.normalFallback, 0);
    EXPECT_EQ(again.normal.size(), 2u);
    EXPECT_EQ(again.normal.at(1).normalScale, 1.0);
}

} // namespace
} // namespace tsnx
