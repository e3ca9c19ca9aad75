// The ground quad the render preparation adds under the asset for the drop
// shadow: only in pbr mode with the shadow on, laid on the world bounding box,
// and never a mesh of the asset itself.
#include <gtest/gtest.h>

#include "FixtureAssets.h"
#include "asset/Asset.h"
#include "material/Material.h"
#include "operations/RenderOperation.h"

#include <Eigen/Dense>

#include <array>
#include <memory>

namespace {

// The unit cube [0, 1]^3 under a node that scales it by (2, 4, 1) and moves
// it by (1, 2, -1): world bounds x [1, 3], y [2, 6], z [-1, 0].
tsnx::Asset placedCube() {
    tsnx::Asset asset;
    auto mesh = tsnx::test::unitCubeMesh();
    asset.meshes.push_back(mesh);
    mesh->setMaterial(asset.addMaterial(std::make_shared<tsnx::Material>()));
    tsnx::Node node;
    node.meshIndex = 0;
    node.matrix = Eigen::Matrix4d::Identity();
    node.matrix.diagonal() << 2.0, 4.0, 1.0, 1.0;
    node.matrix.block<3, 1>(0, 3) << 1.0, 2.0, -1.0;
    asset.root.children.push_back(node);
    return asset;
}

TEST(RenderGroundPlane, QuadUnderTheWorldBoundsWithUpwardNormal) {
    tsnx::Asset asset = placedCube();
    const std::size_t materials = asset.materials.size();
    tsnx::RenderContext context;
    tsnx::prepareAssetForRendering(asset, 3, true, context);
    ASSERT_TRUE(context.groundPlane);
    const tsnx::Mesh& plane = *context.groundPlane;

    // 5 % of each side added on x and z, just above the lowest point by
    // 0.0001 of the height.
    const double x0 = 1.0 - 0.1, x1 = 3.0 + 0.1, z0 = -1.0 - 0.05, z1 = 0.0 + 0.05;
    const double y = 2.0 + 0.0001 * 4.0;
    const std::array<std::array<double, 3>, 4> corners = {{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}};
    ASSERT_EQ(plane.positions->size(), 12u);
    for (std::size_t v = 0; v < 4; ++v)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR((*plane.positions)[3 * v + k], corners[v][k], 1e-12) << "vertex " << v << " axis " << k;
    ASSERT_EQ(plane.indices.size(), 6u);
    const std::uint32_t triangles[6] = {0, 1, 3, 1, 2, 3};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(plane.indices[i], triangles[i]);

    // Every corner's normal is (0, 1, 0), and the winding agrees with it.
    ASSERT_EQ(plane.normalIndices.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t n = 3 * plane.normalIndices[i];
        ASSERT_LT(n + 2, plane.normals.size());
        EXPECT_EQ(plane.normals[n], 0.0);
        EXPECT_EQ(plane.normals[n + 1], 1.0);
        EXPECT_EQ(plane.normals[n + 2], 0.0);
    }
    for (std::size_t t = 0; t < 2; ++t) {
        auto corner = [&](std::size_t i) {
            const std::size_t v = 3 * plane.indices[3 * t + i];
            return Eigen::Vector3d((*plane.positions)[v], (*plane.positions)[v + 1], (*plane.positions)[v + 2]);
        };
        const Eigen::Vector3d normal = (corner(1) - corner(0)).cross(corner(2) - corner(0));
        EXPECT_GT(normal.y(), 0.0) << "triangle " << t;
    }

    // The quad is rendered (one more mesh record and instance, a material of
    // its own past the asset's) but the asset does not hold it.
    EXPECT_EQ(context.meshes.size(), 2u);
    ASSERT_EQ(context.instances.size(), 2u);
    EXPECT_EQ(context.instances.back().meshIndex, 1);
    EXPECT_EQ(plane.materialIndex, std::int32_t(materials));
    EXPECT_EQ(asset.meshes.size(), 1u);
    EXPECT_EQ(asset.materials.size(), materials);
    tsnx::restoreAssetAfterRendering(asset, context);
    EXPECT_FALSE(context.groundPlane);
    EXPECT_EQ(asset.meshes.size(), 1u);
    EXPECT_EQ(asset.materials.size(), materials);
    EXPECT_EQ(asset.root.children.size(), 1u);
}

TEST(RenderGroundPlane, OnlyInPbrModeWithTheShadowOn) {
    struct Case {
        std::int32_t shadingMode;
        bool dropShadow;
        bool plane;
    };
    for (const Case& c : {Case{3, true, true}, Case{3, false, false}, Case{2, true, false}, Case{4, true, false},
                          Case{0, true, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.shadingMode << " shadow " << c.dropShadow);
        tsnx::Asset asset = placedCube();
        tsnx::RenderContext context;
        tsnx::prepareAssetForRendering(asset, c.shadingMode, c.dropShadow, context);
        EXPECT_EQ(bool(context.groundPlane), c.plane);
        EXPECT_EQ(context.meshes.size(), c.plane ? 2u : 1u);
        EXPECT_EQ(asset.meshes.size(), 1u);
        tsnx::restoreAssetAfterRendering(asset, context);
    }
}

} // namespace
