#include "raycast/RayCasterEmbree.h"

#include "RaycastTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tsn {
namespace {

using test::TestScene;

// One unit right triangle in the plane z = 0, counter-clockwise seen from +z.
const std::vector<double> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::vector<std::uint32_t> kTriangleIndices = {0, 1, 2};

CasterRay rayDown(double x, double y, double z, std::uint32_t excluded = 0xFFFFFFFFu) {
    CasterRay ray;
    ray.origin[0] = x;
    ray.origin[1] = y;
    ray.origin[2] = z;
    ray.direction[0] = 0;
    ray.direction[1] = 0;
    ray.direction[2] = -1;
    ray.excluded = excluded;
    return ray;
}

TEST(RayCasterEmbreeTest, UnbuiltCasterHasDefaultEpsilonAndEmptyBoundsAndHitsNothing) {
    RayCasterEmbree caster;
    EXPECT_EQ(caster.epsilon(), 0.0001);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(caster.boundsMin()[k], 1.7976931348623157e308);
        EXPECT_EQ(caster.boundsMax()[k], -1.7976931348623157e308);
    }
    RayHitInfo hit;
    EXPECT_FALSE(caster.intersectAny(rayDown(0.2, 0.2, 1), hit));
    EXPECT_FALSE(caster.occluded(rayDown(0.2, 0.2, 1)));
}

TEST(RayCasterEmbreeTest, InstancesAreTransformedMirroredAndMappedBack) {
    TestScene scene;
    const int mesh = scene.addMesh(kTriangle, kTriangleIndices);
    scene.addInstance(mesh);
    // Second instance: moved by 5 along x and mirrored in z (determinant -1).
    const double mirrored[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 5, 0, 2, 1};
    scene.addInstance(mesh, mirrored);
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(scene.meshes, scene.instances).code(), 0);

    const auto data = caster.sceneData();
    ASSERT_EQ(data->triangleCount, 2);
    ASSERT_EQ(data->vertexCount, 6);
    EXPECT_EQ(data->indices[3], 3u);
    EXPECT_EQ(data->indices[4], 5u); // corners 1 and 2 swapped under the mirror
    EXPECT_EQ(data->indices[5], 4u);
    EXPECT_FLOAT_EQ(data->vertices[4 * 4 + 0], 6.0f);
    EXPECT_FLOAT_EQ(data->vertices[4 * 4 + 2], 2.0f);

    ASSERT_EQ(caster.triangleMap().size(), 2u);
    EXPECT_EQ(caster.triangleMap()[1].instance, 1u);
    EXPECT_EQ(caster.triangleMap()[1].triangle, 0u);
    EXPECT_EQ(caster.firstTriangles(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(caster.triangleCount(), 2);
    EXPECT_EQ(caster.instanceTransforms()[0].mirrored, 0);
    EXPECT_EQ(caster.instanceTransforms()[1].mirrored, 1);
    EXPECT_EQ(caster.instanceTransforms()[1].inverse[14], 2.0); // the inverse undoes z -> 2 - z
    EXPECT_EQ(caster.instanceTransforms()[1].normalMatrix[8], -1.0);

    // Both instances keep the winding seen from their own front: a ray from
    // above meets instance 0 and from below meets the mirrored instance 1
    // through the same face mode.
    RayHitInfo hit;
    CasterRay up = rayDown(5.2, 0.2, 1);
    up.direction[2] = 1;
    ASSERT_TRUE(caster.intersectAny(up, hit));
    EXPECT_EQ(hit.triangle, 1u);
    EXPECT_EQ(caster.intersectFacing(up, hit), caster.intersectFacing(rayDown(0.2, 0.2, 1), hit))
        << "the mirrored copy shows its front to -z as the original shows it to +z";
    EXPECT_NE(caster.intersectFacing(up, hit), caster.intersectBackfacing(up, hit));

    const double diagonal = std::sqrt(6.0 * 6.0 + 1.0 + 4.0);
    EXPECT_NEAR(caster.epsilon(), 1e-7 * diagonal, 1e-12);
    EXPECT_EQ(caster.boundsMax()[0], 6.0);
}

TEST(RayCasterEmbreeTest, InvalidMeshListsFailAndKeepThePreviousScene) {
    TestScene good;
    good.addShown(kTriangle, kTriangleIndices);
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(good.meshes, good.instances).code(), 0);

    struct Case {
        const char* message;
        int meshIndex;
        bool positions;
        bool indices;
        std::uint32_t badIndex;
    };
    const Case cases[] = {
        {"Instance uses invalid mesh index.", 5, true, true, 0},
        {"Instance uses invalid mesh index.", -1, true, true, 0},
        {"Mesh is missing 3D positions.", 0, false, true, 0},
        {"Mesh is missing position indices.", 0, true, false, 0},
        {"Mesh uses a position index beyond its positions.", 0, true, true, 3},
    };
    for (const Case& c : cases) {
        TestScene bad;
        std::vector<std::uint32_t> indices = kTriangleIndices;
        indices[2] = c.badIndex ? c.badIndex : indices[2];
        bad.addMesh(c.positions ? kTriangle : std::vector<double>{}, c.indices ? indices : std::vector<std::uint32_t>{});
        bad.addMesh(kTriangle, kTriangleIndices);
        bad.addMesh(kTriangle, kTriangleIndices);
        bad.addInstance(1);
        bad.addInstance(c.meshIndex);
        const Status status = caster.build(bad.meshes, bad.instances);
        EXPECT_EQ(status.code(), 1) << c.message;
        EXPECT_EQ(std::string(status.message()), c.message);
        // The caster still answers from the first scene with its own map.
        RayHitInfo hit;
        EXPECT_TRUE(caster.intersectAny(rayDown(0.2, 0.2, 1), hit)) << c.message;
        EXPECT_EQ(caster.triangleMap().size(), 1u);
        EXPECT_EQ(caster.instances().size(), 1u);
    }
}

TEST(RayCasterEmbreeTest, FaceModesFilterByTheGeometricNormalAndSkipTheOwnTriangle) {
    // Two triangles stacked along z: triangle 0 at z = 0 and triangle 1 at
    // z = -1 with the opposite winding.
    TestScene scene;
    scene.addShown({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -1, 1, 0, -1, 0, 1, -1}, {0, 1, 2, 3, 5, 4});
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(scene.meshes, scene.instances).code(), 0);

    RayHitInfo hit;
    ASSERT_TRUE(caster.intersectAny(rayDown(0.2, 0.3, 1), hit));
    EXPECT_EQ(hit.triangle, 0u);
    EXPECT_NEAR(hit.distance, 1.0, 1e-6);
    EXPECT_NEAR(hit.u, 0.2, 1e-6); // weight of corner 1 (x)
    EXPECT_NEAR(hit.v, 0.3, 1e-6); // weight of corner 2 (y)
    const double facing0 = -hit.normal[2]; // direction (0, 0, -1) dot Ng
    ASSERT_NE(facing0, 0.0);

    // Whatever sign Embree's Ng has, exactly one of the two triangles is a
    // front face for this ray and the other a back face.
    const std::uint32_t front = facing0 > 0.0 ? 1u : 0u;
    const std::uint32_t back = 1u - front;
    ASSERT_TRUE(caster.intersectFacing(rayDown(0.2, 0.3, 1), hit));
    EXPECT_EQ(hit.triangle, front);
    EXPECT_LE(-hit.normal[2], 0.0);
    ASSERT_TRUE(caster.intersectBackfacing(rayDown(0.2, 0.3, 1), hit));
    EXPECT_EQ(hit.triangle, back);
    EXPECT_GT(-hit.normal[2], 0.0);

    // Excluding triangle 0 lets every mode pass through it.
    ASSERT_TRUE(caster.intersectAny(rayDown(0.2, 0.3, 1, 0), hit));
    EXPECT_EQ(hit.triangle, 1u);
    EXPECT_TRUE(caster.occluded(rayDown(0.2, 0.3, 1, 0)));
    CasterRay shortRay = rayDown(0.2, 0.3, 1, 0);
    shortRay.length = 1.5;
    EXPECT_FALSE(caster.occluded(shortRay)) << "triangle 1 lies beyond the ray's length";
}

TEST(RayCasterEmbreeTest, RayStartedOnTriangleSevenNeverHitsIt) {
    // A fan of slanted triangles; every ray from a point of triangle 7 along
    // directions that graze or cross its plane must skip it in every mode.
    TestScene scene;
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    for (int t = 0; t < 12; ++t) {
        const double z = 0.1 * t;
        const double p[9] = {0, 0, z, 1, 0, z + 0.05, 0, 1, z - 0.05};
        positions.insert(positions.end(), p, p + 9);
        const auto b = std::uint32_t(3 * t);
        indices.insert(indices.end(), {b, b + 1, b + 2});
    }
    scene.addShown(positions, indices);
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(scene.meshes, scene.instances).code(), 0);
    const double origin[3] = {0.25, 0.25, 0.7};
    for (int mode = 1; mode <= 3; ++mode) {
        for (int d = 0; d < 64; ++d) {
            const double a = 0.1 * d;
            CasterRay ray;
            for (int k = 0; k < 3; ++k) ray.origin[k] = origin[k];
            ray.direction[0] = std::cos(a) * 0.3;
            ray.direction[1] = std::sin(a) * 0.3;
            ray.direction[2] = (d % 2 ? 1.0 : -1.0);
            ray.excluded = 7;
            RayHitInfo hit;
            if (caster.intersect(mode, ray, hit)) {
                EXPECT_NE(hit.triangle, 7u) << "mode " << mode << " ray " << d;
            }
        }
    }
}

TEST(RayCasterEmbreeTest, SceneFromArraysAndRefusedCommit) {
    const std::uint32_t id = newSceneId();
    UIntVector indices;
    DoubleVector positions;
    for (double p : kTriangle) positions.push_back(p);
    for (std::uint32_t i : {0u, 1u, 5u}) indices.push_back(i);
    EXPECT_EQ(buildSceneFromArrays(indices, positions, id).code(), 1);
    EXPECT_EQ(getSceneData(id)->committed, 0);
    indices[2] = 2;
    ASSERT_EQ(buildSceneFromArrays(indices, positions, id).code(), 0);
    const auto data = getSceneData(id);
    EXPECT_EQ(data->committed, 1);
    EXPECT_EQ(data->triangleCount, 1);
    EXPECT_EQ(data->boundsMax[1], 1.0);

    // A device that refuses every allocation makes the commit fail; the
    // record then stays uncommitted and the status carries Embree's text.
    UIntVector manyIndices;
    DoubleVector manyPositions;
    for (int t = 0; t < 4000; ++t) {
        for (double p : kTriangle) manyPositions.push_back(p + 0.001 * t);
        for (int k = 0; k < 3; ++k) manyIndices.push_back(std::uint32_t(3 * t + k));
    }
    rtcSetDeviceMemoryMonitorFunction(
        data->device, [](void*, ssize_t bytes, bool) { return bytes <= 0; }, nullptr);
    const Status refused = buildSceneFromArrays(manyIndices, manyPositions, id);
    rtcSetDeviceMemoryMonitorFunction(data->device, nullptr, nullptr);
    EXPECT_EQ(refused.code(), 1);
    EXPECT_EQ(std::string(refused.message()).rfind("Ray-casting scene could not be built: ", 0), 0u)
        << refused.message();
    EXPECT_EQ(data->committed, 0);
    ASSERT_EQ(buildSceneFromArrays(indices, positions, id).code(), 0) << "a later commit is not blamed";
    releaseScene(id);
}

} // namespace
} // namespace tsn
