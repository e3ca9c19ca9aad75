/*
 * Checks points, normals, tangents and bitangents interpolated at barycentric coordinates on
 * triangles of a built RayCasterEmbree. Each test fills a scene, adds instances with or without a
 * transform, builds the caster and compares the results with values worked out by hand. The cases
 * cover mirrored and stretched instances, blends that cancel out and meshes without attributes.
 */
#include "raycast/SurfaceInterpolation.h"

#include "RaycastTestScenes.h"

#include <gtest/gtest.h>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

void expectNear(const Vec& a, const Vec& b, const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12) << what << " component " << k;
}

// One triangle with per-corner normals, tangents and bitangents.
struct AttributedTriangle {
    test::TestScene scene;
    UIntVector cornerIndices;
    DoubleVector normals, tangents, bitangents;

    explicit AttributedTriangle(const std::vector<double>& cornerNormals) {
        const int mesh = scene.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        for (std::uint32_t i : {0u, 1u, 2u}) cornerIndices.push_back(i);
        for (double v : cornerNormals) normals.push_back(v);
        for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) tangents.push_back(v);
        for (double v : {0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0}) bitangents.push_back(v);
        // The record stores pointers to this object's own members, so the object must stay in
        // place while the record is in use. One index array serves normals and tangents alike:
        // corner i uses entry i.
        MeshRecord& record = scene.meshes.at(std::size_t(mesh));
        record.normalIndices = &cornerIndices;
        record.normals = &normals;
        record.tangentIndices = &cornerIndices;
        record.tangents = &tangents;
        record.bitangents = &bitangents;
    }
};

TEST(SurfaceInterpolationTest, MirroredInstancesSwapCornersOneAndTwo) {
    AttributedTriangle t({0, 0, 1, 0, 0, 1, 0, 0, 1});
    // Negating x gives the matrix a determinant of -1, which turns the triangle's winding around.
    const double mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    t.scene.addInstance(0);
    t.scene.addInstance(0, mirror);
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(t.scene.meshes, t.scene.instances).code(), 0);

    // The arguments after the triangle are u and v: u weighs corner 0, v corner 1 and 1 - u - v
    // corner 2. Triangle 0 is the plain instance's and triangle 1 the mirrored one's.
    expectNear(interpolateWorldPoint(caster, 0, 0, 1), {1, 0, 0}, "plain corner 1");
    expectNear(interpolateWorldPoint(caster, 1, 1, 0), {0, 0, 0}, "mirrored corner 0");
    expectNear(interpolateWorldPoint(caster, 1, 0, 1), {0, 1, 0}, "mirrored corner 1 is mesh corner 2");
    expectNear(interpolateWorldPoint(caster, 1, 0, 0), {-1, 0, 0}, "mirrored corner 2 is mesh corner 1");
    // 0.25 * (0, 0, 0) + 0.25 * (1, 0, 0) + 0.5 * (0, 1, 0) gives (0.25, 0.5, 0).
    expectNear(interpolateWorldPoint(caster, 0, 0.25, 0.25), {0.25, 0.5, 0}, "blend");

    // Triangles outside the caster give the zero vector.
    expectNear(interpolateNormal(caster, 9, 0.3, 0.3), {0, 0, 0}, "unknown triangle");
}

TEST(SurfaceInterpolationTest, NormalsUseTheNormalMatrixAndTangentsThePlainBlock) {
    const double s = std::sqrt(0.5);
    AttributedTriangle t({s, 0, s, s, 0, s, s, 0, s});
    // Non-uniform scale: x by 2.
    const double stretch[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    // Element 12 of the matrix is the x translation, here 3.
    t.scene.addInstance(0, stretch);
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(t.scene.meshes, t.scene.instances).code(), 0);
    // The inverse transpose scales x by 0.5, so (s, 0, s) becomes a multiple of (0.5, 0, 1), whose
    // length is sqrt(1.25).
    const double n = std::sqrt(0.25 + 1.0);
    expectNear(interpolateNormal(caster, 0, 0.2, 0.3), {0.5 / n, 0, 1 / n}, "normal matrix");
    // The matrix stretches the tangent to (2, 0, 0); the expected result has unit length again.
    expectNear(interpolateTangent(caster, 0, 0.2, 0.3), {1, 0, 0}, "tangent");
    expectNear(interpolateBitangent(caster, 0, 0.2, 0.3), {0, 1, 0}, "bitangent");
    // Mesh corner 1 has x = 1, and 2 * 1 + 3 = 5.
    expectNear(interpolateWorldPoint(caster, 0, 0, 1), {5, 0, 0}, "scaled and moved");

    // Opposite normals blended half and half stay the zero vector.
    AttributedTriangle opposite({0, 0, 1, 0, 0, -1, 0, 0, 1});
    opposite.scene.addInstance(0);
    RayCasterEmbree other;
    ASSERT_EQ(other.build(opposite.scene.meshes, opposite.scene.instances).code(), 0);
    expectNear(interpolateNormal(other, 0, 0.5, 0.5), {0, 0, 0}, "zero blend");
}

TEST(SurfaceInterpolationTest, MissingAttributesFallBack) {
    test::TestScene scene;
    scene.addShown({0, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 1, 2});
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(scene.meshes, scene.instances).code(), 0);
    // (0, 2, 0) - p0 cross (0, 0, 2) - p0 points along +x.
    expectNear(interpolateNormal(caster, 0, 0.3, 0.3), {1, 0, 0}, "geometric normal");
    // Unlike the normal, a tangent has no geometric substitute, so the zero vector marks it as
    // absent.
    expectNear(interpolateTangent(caster, 0, 0.3, 0.3), {0, 0, 0}, "no tangents");
    expectNear(interpolateBitangent(caster, 0, 0.3, 0.3), {0, 0, 0}, "no bitangents");
}

} // namespace
} // namespace tsn
