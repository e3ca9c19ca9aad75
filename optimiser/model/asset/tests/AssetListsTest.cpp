/*
 * Checks the upkeep of an asset's lists: dropping unused materials and empty meshes, finding which
 * materials are in use, stripping tangents, skins and animations, and two export warnings. Entries
 * refer to each other by position, so a removal has to renumber mesh material indices, face
 * materials, node mesh indices and the default material index in the same pass. The tests name the
 * materials to see which ones survived, then follow the indices that should still lead to them.
 */
#include "asset/Asset.h"
#include "asset/AssetWarnings.h"
#include "asset/tests/AssetTestSupport.h"
#include "mesh/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// All triangles reuse the same three vertices, so only the index count grows. With 0 the mesh has
// positions but counts as empty.
std::shared_ptr<Mesh> meshWithTriangles(std::size_t triangles, std::int32_t material) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (std::size_t t = 0; t < triangles; ++t) {
        for (std::uint32_t i : {0u, 1u, 2u}) mesh->indices.push_back(i);
    }
    mesh->materialIndex = material;
    return mesh;
}

std::shared_ptr<Material> named(const std::string& name) {
    auto m = std::make_shared<Material>();
    m->name = name;
    return m;
}

using test::LogLevelScope;

TEST(AssetLists, UnreferencedMaterialsAreDroppedInOrderOfFirstUse) {
    LogLevelScope level(3);
    Asset asset;
    asset.materials = {named("A"), named("B"), named("C")};
    asset.meshes.push_back(meshWithTriangles(1, 2));
    auto perFace = meshWithTriangles(3, 0);
    // Mesh 0 uses C first, so C becomes 0, and the first face here brings in A as 1. The faces 0,
    // 2, 0 therefore turn into 1, 0, 1, and B goes because nothing names it.
    perFace->faceMaterials = tsn::UIntVector{0, 2, 0};
    asset.meshes.push_back(perFace);
    test::CapturedLog log;
    asset.removeUnreferencedMaterials(false);
    ASSERT_EQ(asset.materials.size(), 2u);
    EXPECT_EQ(asset.materials[0]->name, "C");
    EXPECT_EQ(asset.materials[1]->name, "A");
    EXPECT_EQ(asset.meshes[0]->materialIndex, 0);
    EXPECT_EQ(perFace->faceMaterials.vec(), (std::vector<std::uint32_t>{1, 0, 1}));
    EXPECT_EQ(log.text(), "Removed 1 unreferenced materials.\n");

    test::CapturedLog quietLog;
    // Nothing is left to remove, so even the call that is not quiet must write no line and keep
    // the order.
    asset.removeUnreferencedMaterials(false);
    asset.removeUnreferencedMaterials(true);
    EXPECT_EQ(quietLog.text(), "");
    EXPECT_EQ(asset.materials.size(), 2u);
}

TEST(AssetLists, UnusedDefaultMaterialIsNotReplacedByAnotherMaterial) {
    struct Case {
        const char* what;
        std::int32_t meshMaterial;
        std::int32_t defaultBefore;
        std::size_t materialsAfter;
        std::int32_t meshMaterialAfter;
        std::int32_t defaultAfter;
    };
    const Case cases[] = {
        // Index 5 of two materials: the mesh gets a newly appended default.
        {"out of range, no default", 5, -1, 1 + 1, 1, 1},
        // The default (index 1) is used by no mesh: it is dropped, and the
        // mesh without a material gets a fresh default, not material C.
        {"unused default", -1, 1, 2, 1, 1},
        {"used default", 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Asset asset;
        asset.materials = {named("C"), named("default"), named("X")};
        // The label also steers the setup here and below, so changing its text changes the case.
        // It is compared as a std::string because comparing the bare pointers would compare
        // addresses.
        if (std::string(c.what) == "out of range, no default") asset.materials.pop_back();
        asset.defaultMaterialIndex = c.defaultBefore;
        // Except in the last case this mesh uses C, which keeps C at index 0 and so puts a fresh
        // default at index 1. In the last case the sole mesh uses the default, which moves from 1
        // to 0 along with defaultMaterialIndex.
        asset.meshes.push_back(meshWithTriangles(1, std::string(c.what) == "used default" ? 1 : 0));
        asset.meshes.push_back(meshWithTriangles(1, c.meshMaterial));
        if (std::string(c.what) == "used default") asset.meshes.pop_back();
        asset.removeUnreferencedMaterials(true);
        EXPECT_EQ(asset.materials.size(), c.materialsAfter) << c.what;
        EXPECT_EQ(asset.meshes.back()->materialIndex, c.meshMaterialAfter) << c.what;
        EXPECT_EQ(asset.defaultMaterialIndex, c.defaultAfter) << c.what;
        EXPECT_EQ(asset.materials[0]->name, c.what == std::string("used default") ? "default" : "C") << c.what;
    }
}

TEST(AssetLists, NoReferencedMaterialLeavesOneNewMaterial) {
    LogLevelScope level(3);
    Asset asset;
    asset.materials = {named("A"), named("B")};
    // With index -1 the mesh names neither A nor B, so both are removed and counted before the
    // list is filled again.
    asset.meshes.push_back(meshWithTriangles(1, -1));
    test::CapturedLog log;
    asset.removeUnreferencedMaterials(false);
    EXPECT_EQ(log.text(), "Removed 2 unreferenced materials.\n");
    // The refilled material and the default the mesh asked for.
    ASSERT_EQ(asset.materials.size(), 2u);
    EXPECT_EQ(asset.meshes[0]->materialIndex, asset.defaultMaterialIndex);
}

TEST(AssetLists, PerFaceIdsBeyondTheListTakeTheDefaultMaterial) {
    Asset asset;
    asset.materials = {named("A"), named("B")};
    auto mesh = meshWithTriangles(2, -1);
    // Face 0 keeps B, which moves from 1 to 0 when A is dropped. Index 9 lies past the two
    // materials, so that face gets a default appended at index 1.
    mesh->faceMaterials = tsn::UIntVector{1, 9};
    asset.meshes.push_back(mesh);
    asset.removeUnreferencedMaterials(true);
    ASSERT_EQ(asset.materials.size(), 2u);
    EXPECT_EQ(asset.materials[0]->name, "B");
    EXPECT_EQ(mesh->faceMaterials[0], 0u);
    EXPECT_EQ(std::int32_t(mesh->faceMaterials[1]), asset.defaultMaterialIndex);
    EXPECT_EQ(asset.defaultMaterialIndex, 1);
}

TEST(AssetLists, EmptyMeshesAreRemovedAndNodesRenumbered) {
    Asset asset;
    asset.materials = {named("A"), named("B"), named("C")};
    asset.meshes = {meshWithTriangles(0, 0), meshWithTriangles(2, 1), meshWithTriangles(0, 2)};
    asset.meshes[0]->indices = tsn::UIntVector{0, 1}; // two corners: no triangle
    // Only mesh 1 survives and becomes mesh 0. The nodes of the removed meshes, and the one whose
    // index 7 never existed, stay in the tree with -1.
    for (std::int32_t m : {0, 1, 2, 7}) {
        Node node;
        node.meshIndex = m;
        asset.root.children.push_back(node);
    }
    asset.removeEmptyMeshes();
    ASSERT_EQ(asset.meshes.size(), 1u);
    EXPECT_EQ(asset.meshes[0]->triangleCount(), 2u);
    std::vector<std::int32_t> refs;
    for (const Node& n : asset.root.children) refs.push_back(n.meshIndex);
    EXPECT_EQ(refs, (std::vector<std::int32_t>{-1, 0, -1, -1}));
    // Removing the empty meshes also drops the materials that only they used, leaving B.
    ASSERT_EQ(asset.materials.size(), 1u);
    EXPECT_EQ(asset.materials[0]->name, "B");

    Asset empty;
    empty.materials = {named("A"), named("B")};
    // With no meshes at all the material list is left as it is, although none of its entries is in
    // use.
    empty.removeEmptyMeshes();
    EXPECT_EQ(empty.materials.size(), 2u);
}

TEST(AssetLists, MaterialUseQueries) {
    Asset asset;
    asset.materials = {named("A"), named("B"), named("C")};
    auto blended = std::make_shared<Material>();
    blended->alphaMode = Material::Blend;
    asset.materials.push_back(blended);
    asset.meshes = {meshWithTriangles(1, 2), meshWithTriangles(1, 7), meshWithTriangles(1, 2),
                    meshWithTriangles(2, 0)};
    // Only the faces count for this mesh, and they bring in materials 0 and 3. Index 7 of mesh 1
    // names no material and is left out of the used list.
    asset.meshes[3]->faceMaterials = tsn::UIntVector{0, 3};
    std::vector<std::int32_t> used;
    asset.collectUsedMaterialIndices(used);
    EXPECT_EQ(used, (std::vector<std::int32_t>{0, 2, 3}));
    // The 9 put in beforehand must survive: the query adds to the set and does not clear it, so
    // results for several materials can be gathered in one set.
    std::set<std::size_t> users{9};
    asset.meshesUsingMaterial(2, users);
    EXPECT_EQ(users, (std::set<std::size_t>{0, 2, 9}));

    EXPECT_TRUE(asset.isMeshOpaque(*meshWithTriangles(1, -1)));
    EXPECT_TRUE(asset.isMeshOpaque(*asset.meshes[1])); // index 7: the default material
    // One face with the blended material is enough to make the whole mesh not opaque.
    EXPECT_FALSE(asset.isMeshOpaque(*asset.meshes[3]));
}

TEST(AssetLists, MissingUVsAreReportedOnce) {
    LogLevelScope level(3);
    Asset asset;
    auto textured = std::make_shared<Material>();
    textured->setTexture(AttributeSlot::BaseColor, std::make_shared<Texture>(2, 2, 0), 0, TextureTransform{});
    asset.materials = {textured};
    // Both meshes lack UVs and share the textured material, yet a single line is expected for the
    // whole asset.
    asset.meshes = {meshWithTriangles(1, 0), meshWithTriangles(1, 0)};
    test::CapturedLog log;
    asset.checkMissingUVs();
    EXPECT_EQ(log.text(), "WARNING: Detected mesh(es) missing UVs but using materials with textures.\n");
}

TEST(AssetLists, RemovalsOfTangentsSkinsAndAnimations) {
    Asset asset;
    auto mesh = meshWithTriangles(1, 0);
    mesh->tangents = tsn::DoubleVector{1, 0, 0};
    mesh->bitangents = tsn::DoubleVector{0, 1, 0};
    mesh->tangentIndices = tsn::UIntVector{0, 0, 0};
    mesh->jointIndices = tsn::UIntVector(12u);
    mesh->jointWeights = tsn::DoubleVector(12u);
    asset.meshes.push_back(mesh);
    asset.skins.push_back(std::make_shared<Skin>());
    asset.animations.emplace_back();
    asset.animationNames = {"walk"};
    asset.hasSkinnedAnimations = asset.hasMorphTargets = true;
    Node child;
    child.skinIndex = 0;
    Node grandchild;
    grandchild.skinIndex = 0;
    // Nodes hold their children by value, so the grandchild has to be attached before the child is
    // copied into the root.
    child.children.push_back(grandchild);
    asset.root.children.push_back(child);

    asset.dropTangents();
    EXPECT_TRUE(mesh->tangents.empty() && mesh->bitangents.empty() && mesh->tangentIndices.empty());
    asset.removeSkinsAndAnimations();
    EXPECT_TRUE(asset.skins.empty());
    EXPECT_TRUE(asset.animations.empty());
    // The names outlive the animations they belonged to, so their count cannot be used to index
    // the animation list after this call.
    EXPECT_EQ(asset.animationNames.size(), 1u);
    EXPECT_FALSE(asset.hasSkinnedAnimations || asset.hasMorphTargets);
    // The skin index is cleared two levels down, so the walk has to cover the whole tree; a
    // leftover 0 would point into the emptied skin list.
    EXPECT_EQ(asset.root.children[0].children[0].skinIndex, -1);
    EXPECT_TRUE(mesh->jointIndices.empty() && mesh->jointWeights.empty());
}

TEST(AssetLists, MegabyteTargetWarning) {
    LogLevelScope level(3);
    Asset asset;
    test::CapturedLog quiet;
    warnIfMegabyteCompacted(asset);
    EXPECT_EQ(quiet.text(), "");
    // The warning depends on this flag alone; the same asset stayed silent before it was set.
    asset.megabyteTarget = true;
    test::CapturedLog log;
    warnIfMegabyteCompacted(asset);
    EXPECT_EQ(log.text(), "WARNING: The asset you are exporting has been compacted with a megabyte target. The file "
                          "format you are exporting to does not support that feature and the file size may differ.\n");
}

} // namespace
} // namespace tsnx
