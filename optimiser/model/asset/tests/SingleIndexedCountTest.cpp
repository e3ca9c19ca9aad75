#include "asset/Asset.h"
#include "mesh/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// A cube with one normal per face: 24 distinct (position, normal) corners.
std::shared_ptr<Mesh> facetedCube() {
    auto mesh = std::make_shared<Mesh>(test::cube());
    mesh->normals = tsn::DoubleVector{0, 0, -1, 0, 0, 1, 0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
    for (std::uint32_t t = 0; t < 12; ++t) {
        for (int k = 0; k < 3; ++k) mesh->normalIndices.push_back(t / 2);
    }
    return mesh;
}

TEST(SingleIndexedCount, CountsTheAttributesAsTheyAre) {
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Mesh>> meshes;
        std::uint64_t count;
    };
    auto bare = std::make_shared<Mesh>(test::cube());
    auto broken = facetedCube();
    broken->normalIndices[0] = 99; // beyond the normals
    auto shortUVs = std::make_shared<Mesh>(test::cube());
    shortUVs->uvSets.push_back(tsn::DoubleVector{0, 0});
    shortUVs->uvIndexSets.push_back(tsn::UIntVector{0, 0, 0}); // not one per corner: left out
    const std::vector<Case> cases = {
        {"positions only", {bare}, 8},
        {"face normals", {facetedCube()}, 24},
        {"summed over meshes", {bare, facetedCube()}, 32},
        {"index beyond its values", {broken}, 0},
        {"uv set of the wrong length", {shortUVs}, 8},
        {"no meshes", {}, 0},
    };
    for (const Case& c : cases) {
        Asset asset;
        asset.meshes = c.meshes;
        EXPECT_EQ(asset.countSingleIndexedVertices(), c.count) << c.what;
    }
    // Nothing is computed: the bare cube still has no normals.
    EXPECT_TRUE(bare->normals.empty());
    EXPECT_TRUE(bare->tangents.empty());
}

} // namespace
} // namespace tsnx
