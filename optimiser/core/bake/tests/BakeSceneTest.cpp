#include "bake/BakeScene.h"

#include "BakeTestScenes.h"

#include <gtest/gtest.h>

#include <string>

namespace tsn {
namespace {

std::vector<std::uint32_t> values(const UIntVector& v) { return v.vec(); }
std::vector<double> values(const DoubleVector& v) { return v.vec(); }

TEST(BakeSceneTest, NoInstancesGiveEmptyOutputs) {
    test::BakeScene scene;
    scene.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    UIntVector indices{7}, uvIndices{7};
    DoubleVector positions{7.0}, uvs{7.0};
    std::vector<SceneTriangle> sources{{1, 1}};
    ASSERT_TRUE(flattenInstances(scene.meshes, scene.instances, indices, positions, &uvIndices, &uvs, &sources).ok());
    EXPECT_TRUE(indices.empty());
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(uvIndices.empty());
    EXPECT_TRUE(uvs.empty());
    EXPECT_TRUE(sources.empty());
}

TEST(BakeSceneTest, MirroredInstanceSwapsCornersOneAndTwoAndOffsetsContinue) {
    test::BakeScene scene;
    const int mesh = scene.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2});
    scene.setUVs(mesh, {0.25, 0.75, 1, 0, 0, 1}, {0, 1, 2, 1, 0, 2});
    const double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const double mirror[16] = {-2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    scene.addInstance(mesh, moved);
    scene.addInstance(mesh, mirror);

    UIntVector indices, uvIndices;
    DoubleVector positions, uvs;
    std::vector<SceneTriangle> sources;
    ASSERT_TRUE(flattenInstances(scene.meshes, scene.instances, indices, positions, &uvIndices, &uvs, &sources).ok());

    EXPECT_EQ(values(indices), (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7}));
    EXPECT_EQ(values(uvIndices), (std::vector<std::uint32_t>{0, 1, 2, 1, 0, 2, 3, 5, 4, 4, 5, 3}));
    EXPECT_EQ(values(positions), (std::vector<double>{5, 6, 7, 6, 6, 7, 5, 7, 7, 6, 7, 7, //
                                                       0, 0, 0, -2, 0, 0, 0, 1, 0, -2, 1, 0}));
    // UVs gain a third coordinate 0.
    EXPECT_EQ(values(uvs), (std::vector<double>{0.25, 0.75, 0, 1, 0, 0, 0, 1, 0, 0.25, 0.75, 0, 1, 0, 0, 0, 1, 0}));
    ASSERT_EQ(sources.size(), 4u);
    const std::uint32_t expected[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(sources[std::size_t(t)].instance, expected[t][0]) << t;
        EXPECT_EQ(sources[std::size_t(t)].triangle, expected[t][1]) << t;
    }

    // Without UV outputs the UV sets are neither needed nor read.
    UIntVector plainIndices;
    DoubleVector plainPositions;
    ASSERT_TRUE(flattenInstances(scene.meshes, scene.instances, plainIndices, plainPositions).ok());
    EXPECT_EQ(values(plainIndices), values(indices));
}

TEST(BakeSceneTest, BadMeshesAreRefusedWithOutputsUntouched) {
    struct Case {
        const char* what;
        int meshIndex;
        bool positions, indices, uvValues, uvIndices;
        const char* message;
    };
    const Case cases[] = {
        {"mesh index at the count", 1, true, true, true, true, "Instance uses invalid mesh index."},
        {"negative mesh index", -1, true, true, true, true, "Instance uses invalid mesh index."},
        {"no positions", 0, false, true, true, true, "Mesh is missing 3D positions."},
        {"no position indices", 0, true, false, true, true, "Mesh is missing position indices."},
        {"no uvs", 0, true, true, false, true, "Mesh is missing uvs."},
        {"no uv indices", 0, true, true, true, false, "Mesh is missing uv indices."},
    };
    for (const Case& c : cases) {
        test::BakeScene scene;
        // A good instance first: the failure of the second must still leave
        // every output as it was.
        const int good = scene.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        scene.setUVs(good, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
        const int bad = scene.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        scene.setUVs(bad, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
        MeshRecord& record = scene.meshes.at(std::size_t(bad));
        if (!c.positions) record.positions = nullptr;
        if (!c.indices) record.indices = nullptr;
        if (!c.uvValues) record.uvSets[0].values = nullptr;
        if (!c.uvIndices) record.uvSets[0].indices = nullptr;
        scene.addInstance(good);
        scene.addInstance(c.meshIndex == 0 ? bad : c.meshIndex == 1 ? 2 : -1);

        UIntVector indices{9}, uvIndices{9};
        DoubleVector positions{9.0}, uvs{9.0};
        std::vector<SceneTriangle> sources{{9, 9}};
        const Status status =
            flattenInstances(scene.meshes, scene.instances, indices, positions, &uvIndices, &uvs, &sources);
        EXPECT_EQ(status.code(), 1) << c.what;
        EXPECT_EQ(std::string(status.message()), c.message) << c.what;
        EXPECT_EQ(values(indices), std::vector<std::uint32_t>{9}) << c.what;
        EXPECT_EQ(values(positions), std::vector<double>{9.0}) << c.what;
        EXPECT_EQ(values(uvIndices), std::vector<std::uint32_t>{9}) << c.what;
        EXPECT_EQ(values(uvs), std::vector<double>{9.0}) << c.what;
        EXPECT_EQ(sources.size(), 1u) << c.what;
    }
}

TEST(BakeSceneTest, MeshWithoutTrianglesNeedsNoUVs) {
    test::BakeScene scene;
    scene.addShown({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    scene.setUVs(0, {0.25, 0.75, 1, 0, 0, 1}, {0, 1, 2});
    scene.addShown({3, 3, 3}, {}); // an empty position index array, no UV set
    scene.addShown({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    scene.setUVs(2, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
    UIntVector indices, uvIndices;
    DoubleVector positions, uvs;
    ASSERT_TRUE(flattenInstances(scene.meshes, scene.instances, indices, positions, &uvIndices, &uvs).ok());
    // The lone vertex is kept and moves the following triangle's indices.
    EXPECT_EQ(values(indices), (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(positions.size(), 21u);
    EXPECT_EQ(values(uvIndices), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(uvs.size(), 18u);
    EXPECT_EQ(uvs[0], 0.25);
    EXPECT_EQ(uvs[1], 0.75);
    EXPECT_EQ(uvs[2], 0.0);
}

} // namespace
} // namespace tsn
