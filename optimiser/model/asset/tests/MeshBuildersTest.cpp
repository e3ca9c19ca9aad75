/*
 * Tests the ways meshes are joined into one. TSNMeshBuilder and appendTransformedMesh append into
 * a target Mesh, while RTMeshBuilder fills flat vertex and index arrays and yields an Embree scene
 * handle. A builder is used in a fixed order: reserve, addMesh for each instance, finish, and then
 * the result is read. Appending has to shift each index array by what the target already holds,
 * transform each attribute by its own rule, and fill in attributes the source lacks.
 */
#include "asset/Asset.h"
#include "asset/MeshBuilders.h"
#include "geometry/EmbreeScene.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <limits>

namespace tsnx {
namespace {

// n triangles in a row of quads' halves in the z = 0 plane, normals +z.
Mesh strip(std::size_t n, std::int32_t material) {
    Mesh mesh;
    // Integer division pairs the vertices up: 0 to 3 land at (0, 0), (0, 1), (1, 0) and (1, 1).
    // Each triangle takes three consecutive vertices, so n triangles need n + 2.
    for (std::size_t v = 0; v < n + 2; ++v) {
        for (double c : {double(v / 2), double(v % 2), 0.0}) mesh.positions->push_back(c);
    }
    for (std::size_t t = 0; t < n; ++t) {
        for (std::size_t c : {t, t + 1, t + 2}) mesh.indices.push_back(std::uint32_t(c));
    }
    // One normal serves the whole mesh, so every corner stores index 0. An append must therefore
    // offset normal indices by the number of normals, not of vertices.
    mesh.normals = tsn::DoubleVector{0, 0, 1};
    mesh.normalIndices = tsn::UIntVector(mesh.indices.size(), 0);
    mesh.materialIndex = material;
    return mesh;
}

// Sends one mesh through the builder, untransformed, and returns the per-face material ids that
// come out. The remap goes from old id to new id and may be null.
std::vector<std::uint32_t> mergedIds(Mesh source, const std::map<int, int>* remap, bool withIds = true) {
    Mesh target;
    TSNMeshBuilder builder(&target);
    // The counts are array lengths, so the positions count as three values per vertex.
    builder.reserve(source.positions->size(), source.indices.size(), 0, 0, 0, 0, 0, 0, 0);
    builder.addMesh(source, withIds, Eigen::Matrix4d::Identity(), MeshAppendOptions{}, remap);
    builder.finish();
    return target.faceMaterials.vec();
}

TEST(MeshBuilders, MaterialIdsOfMergedMeshes) {
    const std::map<int, int> toZero{{2, 0}};
    // Used with a mesh whose material is -1. The expected id is 0, so a negative id becomes 0
    // without going through the map: neither -1 to 5 nor 0 to 7 takes effect.
    const std::map<int, int> negative{{-1, 5}, {0, 7}};
    // Ids without an entry pass through unchanged: 1, 1, 3 becomes 1, 1, 1.
    const std::map<int, int> threeToOne{{3, 1}};
    Mesh perFace = strip(3, 0);
    perFace.faceMaterials = tsn::UIntVector{1, 1, 3};
    struct Case {
        Mesh mesh;
        const std::map<int, int>* remap;
        bool withIds;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {strip(10, 2), nullptr, true, std::vector<std::uint32_t>(10, 2)},
        {strip(10, 2), &toZero, true, std::vector<std::uint32_t>(10, 0)},
        {strip(4, -1), &negative, true, std::vector<std::uint32_t>(4, 0)},
        {perFace, &threeToOne, true, {1, 1, 1}},
        {perFace, nullptr, true, {1, 1, 3}},
        {perFace, &threeToOne, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(mergedIds(c.mesh, c.remap, c.withIds), c.expected);

    // Two corners make no whole triangle, so no face id may be written even though the mesh has a
    // material.
    Mesh twoCorners;
    *twoCorners.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0};
    twoCorners.indices = tsn::UIntVector{0, 1};
    twoCorners.materialIndex = 4;
    EXPECT_TRUE(mergedIds(twoCorners, nullptr).empty());
}

TEST(MeshBuilders, TransformedAppendMirrorsScalesAndFillsDefaults) {
    Mesh source = strip(1, 0);
    source.tangents = tsn::DoubleVector{1, 1, 0};
    source.bitangents = tsn::DoubleVector{0, 1, 1};
    source.tangentIndices = tsn::UIntVector{0, 0, 0};
    // The final 2 asks for two UV sets, though the source has none.
    MeshAppendOptions all{true, true, true, true, 2};

    Mesh mirrored;
    // A mirroring matrix has a negative determinant and would turn the triangle inside out. The
    // append swaps the last two corners, 0 1 2 to 0 2 1, to keep its facing, and leaves the vertex
    // order alone.
    appendTransformedMesh(source, mirrored, Eigen::Affine3d(Eigen::Scaling(-1.0, 1.0, 1.0)).matrix(), all);
    EXPECT_EQ(mirrored.indices.vec(), (std::vector<std::uint32_t>{0, 2, 1}));
    // Negating a zero coordinate gives -0.0, which compares equal to 0.
    EXPECT_EQ(mirrored.positions->vec(), (std::vector<double>{-0.0, 0, 0, -0.0, 1, 0, -1, 0, 0}));
    EXPECT_EQ(mirrored.normals.vec(), (std::vector<double>{0, 0, 1}));
    // No colours, scalars or UV sets: white, 1 and one shared (0, 0) per set.
    EXPECT_EQ(mirrored.colors.vec(), std::vector<double>(12, 1.0));
    EXPECT_EQ(mirrored.quality.vec(), std::vector<double>(3, 1.0));
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_EQ(mirrored.getUVSet(j)->vec(), (std::vector<double>{0, 0}));
        EXPECT_EQ(mirrored.getUVIndices(j)->vec(), (std::vector<std::uint32_t>{0, 0, 0}));
    }

    // Non-uniform scale: normals by the inverse transpose, tangents by the
    // matrix, both renormalised; a second append offsets every index.
    Mesh scaled;
    Mesh tilted = source;
    tilted.normals = tsn::DoubleVector{1, 1, 0};
    const Eigen::Matrix4d stretch = Eigen::Affine3d(Eigen::Scaling(2.0, 1.0, 1.0)).matrix();
    appendTransformedMesh(tilted, scaled, stretch, all);
    appendTransformedMesh(tilted, scaled, stretch, all);
    // Doubling x takes the normal (1, 1, 0) to (1/2, 1, 0) and the tangent (1, 1, 0) to (2, 1, 0),
    // before both are brought to unit length.
    const Eigen::Vector3d n = Eigen::Vector3d(0.5, 1, 0).normalized();
    const Eigen::Vector3d t = Eigen::Vector3d(2, 1, 0).normalized();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(scaled.normals[std::size_t(i)], n[i], 1e-15);
        EXPECT_NEAR(scaled.tangents[std::size_t(i)], t[i], 1e-15);
    }
    EXPECT_EQ(scaled.indices.vec(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // Each append adds three vertices but one normal, so vertex indices move by 3 and normal
    // indices by 1. The default UV follows the same pattern, with one entry per append.
    EXPECT_EQ(scaled.normalIndices.vec(), (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(scaled.tangentIndices.vec(), (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(scaled.getUVIndices(1)->vec(), (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));

    // Without tangents every corner shares one default frame.
    Mesh plain = strip(2, 0);
    Mesh framed;
    appendTransformedMesh(plain, framed, Eigen::Matrix4d::Identity(), all);
    EXPECT_EQ(framed.tangentIndices.vec(), std::vector<std::uint32_t>(6, 0));
    EXPECT_EQ(framed.tangents.vec(), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(framed.bitangents.vec(), (std::vector<double>{0, 1, 0}));
}

TEST(MeshBuilders, RayScenesHoldEveryInstanceInWorldSpace) {
    Asset asset;
    asset.meshes = {std::make_shared<Mesh>(strip(1200, 0)), std::make_shared<Mesh>(strip(1, 0))};
    Node left, mirrored;
    left.meshIndex = 0;
    left.matrix(0, 3) = -5;
    mirrored.meshIndex = 1;
    // The scaling applies first, then the shift to z = 3. It mirrors x, but unlike
    // appendTransformedMesh this builder is expected to leave the corner order as it is.
    mirrored.matrix = Eigen::Affine3d(Eigen::Translation3d(0, 0, 3) * Eigen::Scaling(-1.0, 2.0, 1.0)).matrix();
    asset.root.children = {left, mirrored};

    tsn::FloatVector vertices;
    tsn::UIntVector triangles;
    RTMeshBuilder builder(&vertices, &triangles);
    // Both lengths are in single values: three per vertex for 1202 + 3 vertices, and three per
    // triangle for 1200 + 1 triangles.
    builder.reserve(3 * (1202 + 3), 3 * (1200 + 1), 0, 0, 0, 0, 0, 0, 0);
    for (const Node& node : asset.root.children) {
        builder.addMesh(*asset.meshes[std::size_t(node.meshIndex)], true, node.matrix, MeshAppendOptions{}, nullptr);
    }
    builder.finish();
    // A negative handle would turn into a huge number in the unsigned casts below, so the test
    // stops here.
    ASSERT_GE(builder.sceneHandle, 0);
    const auto data = tsn::getSceneData(std::uint32_t(builder.sceneHandle));
    EXPECT_EQ(data->vertexCount, 1205);
    EXPECT_EQ(data->triangleCount, 1201);
    EXPECT_TRUE(data->committed);
    // The mirrored instance keeps its corner order, offset by its base.
    EXPECT_EQ(data->indices[3 * 1200], 1202u);
    EXPECT_EQ(data->indices[3 * 1200 + 1], 1203u);
    EXPECT_EQ(data->indices[3 * 1200 + 2], 1204u);

    // Bounds: the asset's world box in single precision.
    BoundingBox box;
    asset.boundingBox(box);
    double bounds[6];
    // Fills three minima followed by three maxima. Both sides are narrowed to float before
    // comparing, because the scene's vertices are floats while the asset's box is in doubles.
    tsn::getSceneBounds(std::uint32_t(builder.sceneHandle), bounds);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(float(bounds[i]), float(box.min[std::size_t(i)])) << i;
        EXPECT_EQ(float(bounds[3 + i]), float(box.max[std::size_t(i)])) << i;
    }

    // A ray through the centroid of the last triangle of the first instance hits it.
    const std::uint32_t* corner = data->indices + 3 * 1199;
    Eigen::Vector3f centroid = Eigen::Vector3f::Zero();
    // Scene vertices lie four floats apart, hence the factor 4 on the corner index.
    for (int c = 0; c < 3; ++c) centroid += Eigen::Map<const Eigen::Vector3f>(data->vertices + 4 * corner[c]) / 3.0f;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit hit{};
    hit.ray.org_x = centroid.x();
    hit.ray.org_y = centroid.y();
    // The strip lies at z = 0, so a ray starting at z = 1 and pointing down meets it at distance
    // 1. The mirrored instance at z = 3 is behind the origin.
    hit.ray.org_z = 1;
    hit.ray.dir_z = -1;
    hit.ray.tfar = std::numeric_limits<float>::infinity();
    // With every bit set, the ray is not filtered out by a geometry mask.
    hit.ray.mask = 0xFFFFFFFF;
    // Embree expects this value before the call and leaves it in place when nothing is hit. On a
    // hit it also shortens tfar to the hit distance.
    hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(data->scene, &context, &hit);
    EXPECT_EQ(hit.hit.primID, 1199u);
    EXPECT_FLOAT_EQ(hit.ray.tfar, 1.0f);
    // Releasing comes last, since the ray query needs a live scene; afterwards the record reads as
    // uncommitted.
    tsn::releaseScene(std::uint32_t(builder.sceneHandle));
    EXPECT_FALSE(data->committed);
}

} // namespace
} // namespace tsnx
