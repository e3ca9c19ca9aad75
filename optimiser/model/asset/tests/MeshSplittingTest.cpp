/*
 * Tests splitting meshes into one mesh per material group. extractFaceSubset does the renumbering:
 * it picks the faces of one group and copies just the vertex values they use.
 * splitMeshesByMaterialGroups applies this across an asset, replaces the mesh list, and moves each
 * node's mesh reference to new child nodes. Meshes with a single group pass through as they are,
 * and meshes no node uses are dropped, except in mode 0, which changes nothing.
 */
#include "asset/Asset.h"
#include "asset/MeshSplitting.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// Three triangles over five vertices with per-face ids {0, 1, 0}.
std::shared_ptr<Mesh> threeFaces() {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2, 2, 3, 0, 2, 4, 3};
    mesh->faceMaterials = tsn::UIntVector{0, 1, 0};
    mesh->materialIndex = 0;
    // Red, quality and the first joint index all depend on the vertex number, so after a split any
    // array can be traced back to its source vertices.
    for (int v = 0; v < 5; ++v) {
        for (double c : {0.1 * v, 0.2, 0.3, 1.0}) mesh->colors.push_back(c);
        mesh->quality.push_back(v);
        for (std::uint32_t j : {std::uint32_t(v), 0u, 0u, 0u}) mesh->jointIndices.push_back(j);
        for (double w : {1.0, 0.0, 0.0, 0.0}) mesh->jointWeights.push_back(w);
    }
    mesh->getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 1};
    // UVs have their own indices, one per corner and nine in all, and so must be split separately
    // from the vertices.
    mesh->getOrCreateUVIndices(0) = tsn::UIntVector{0, 1, 0, 0, 1, 1, 1, 1, 0};
    return mesh;
}

TEST(MeshSplitting, ExtractionNumbersVerticesInFirstUseOrder) {
    const std::vector<std::uint64_t> groups{0, 1, 0};
    const tsn::UIntVector source{0, 1, 2, 2, 3, 0, 2, 4, 3};
    const tsn::DoubleVector values{0, 1, 2, 3, 4};
    tsn::UIntVector indices;
    tsn::DoubleVector out;
    std::unordered_map<std::uint32_t, std::uint32_t> map;
    // Faces 0 and 2 read vertices 0, 1, 2, 2, 4, 3. Vertex 4 is met before 3, so it becomes 3 and
    // the old 3 becomes 4. The 1 is the number of values per vertex.
    extractFaceSubset(groups, 0, source, indices, values, 1, out, map);
    EXPECT_EQ(indices.vec(), (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 4}));
    EXPECT_EQ(out.vec(), (std::vector<double>{0, 1, 2, 4, 3}));
}

TEST(MeshSplitting, ByMaterialCarriesEveryPerVertexArray) {
    Asset asset;
    asset.materials = {std::make_shared<Material>(), std::make_shared<Material>()};
    asset.meshes = {threeFaces()};
    Node a, b;
    a.meshIndex = b.meshIndex = 0;
    // Children are held by value, so the mesh index has to be set before the node is copied in.
    b.children.push_back(a); // a node under another user of the mesh
    asset.root.children = {b};
    // Mode 2 separates the two materials by identity although they are equal in value.
    asset.splitMeshesByMaterialGroups(2);
    ASSERT_EQ(asset.meshes.size(), 2u);
    const Mesh& first = *asset.meshes[0];
    const Mesh& second = *asset.meshes[1];
    EXPECT_EQ(first.triangleCount(), 2u);
    EXPECT_EQ(first.materialIndex, 0);
    // Each part has one material left, so the id moves to materialIndex and the per-face list is
    // emptied.
    EXPECT_TRUE(first.faceMaterials.empty());
    EXPECT_EQ(second.triangleCount(), 1u);
    EXPECT_EQ(second.materialIndex, 1);
    // Faces 0 and 2 use vertices 0, 1, 2, 4, 3 in that order of first use.
    EXPECT_EQ(first.vertexCount(), 5u);
    EXPECT_EQ(first.indices.vec(), (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 4}));
    EXPECT_EQ(first.colors.size(), 20u);
    EXPECT_EQ(first.quality.vec(), (std::vector<double>{0, 1, 2, 4, 3}));
    EXPECT_EQ(first.jointIndices.size(), 20u);
    // Four joints per vertex, so entry 12 opens new vertex 3, which was source vertex 4.
    EXPECT_EQ(first.jointIndices[12], 4u);
    EXPECT_EQ(first.jointWeights.size(), 20u);
    // Face 1 is 2, 3, 0: its second vertex is source vertex 3.
    EXPECT_DOUBLE_EQ(second.colors[4], 0.3);
    EXPECT_EQ(second.quality.vec(), (std::vector<double>{2, 3, 0}));
    ASSERT_EQ(second.numUVSets(), 1u);
    EXPECT_EQ(second.getUVIndices(0)->size(), 3u);

    // Both users lost their reference and gained one child per group, every
    // added node with an id of its own.
    const Node& outer = asset.root.children[0];
    const Node& inner = outer.children[0];
    EXPECT_EQ(outer.meshIndex, -1);
    EXPECT_EQ(inner.meshIndex, -1);
    // The outer node already had the inner one as child 0; its two new children follow it, at 1
    // and 2.
    ASSERT_EQ(outer.children.size(), 3u);
    ASSERT_EQ(inner.children.size(), 2u);
    std::set<std::int32_t> ids{outer.children[1].id, outer.children[2].id, inner.children[0].id, inner.children[1].id};
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(outer.children[1].meshIndex, 0);
    EXPECT_EQ(outer.children[2].meshIndex, 1);
}

TEST(MeshSplitting, SingleGroupsStayAndUnshownMeshesGo) {
    Asset asset;
    asset.materials = {std::make_shared<Material>(), std::make_shared<Material>()};
    auto uniform = threeFaces();
    // All faces agree on material 1, which differs from materialIndex 0, and still make just one
    // group.
    uniform->faceMaterials = tsn::UIntVector{1, 1, 1};
    asset.meshes = {uniform, threeFaces()};
    Node node;
    node.meshIndex = 0;
    asset.root.children = {node};
    // The copy takes the mode 0 run, so the original asset is unchanged for the mode 1 run after
    // it.
    Asset untouched = asset;
    untouched.splitMeshesByMaterialGroups(0);
    EXPECT_EQ(untouched.meshes.size(), 2u);
    asset.splitMeshesByMaterialGroups(1);
    ASSERT_EQ(asset.meshes.size(), 1u);
    // Same pointer as before: a mesh with one group is kept, not rebuilt.
    EXPECT_EQ(asset.meshes[0], uniform);
    EXPECT_EQ(asset.root.children[0].meshIndex, 0);
    EXPECT_TRUE(asset.root.children[0].children.empty());
}

} // namespace
} // namespace tsnx
