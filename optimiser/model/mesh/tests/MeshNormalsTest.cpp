/*
 * Checks the data a mesh derives from its triangles: normals, face normals and areas, UV extents
 * and tangent frames. The ensure methods fill in missing attributes and leave existing ones alone,
 * so a test that wants a fresh result works on a copy or removes the old data first. Tangents
 * build on normals and a UV set, and signed tangents on unified indices. Settings outlast the call
 * that changes them, so the test that uses them sets them again at its end.
 */
#include "MeshTestSupport.h"
#include "geometry/TangentSpace.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsnx {
namespace {

Mesh rightTriangle() {
    Mesh m;
    *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.indices = tsn::UIntVector{0, 1, 2};
    return m;
}

TEST(MeshNormals, CheckImportedNormals) {
    struct Case {
        double x, y, z;
        std::vector<double> normals; // after the check
        std::string log;
    };
    const double nan = std::nan("");
    // A vector of length 0.5 is scaled to 1, while length 2 is left alone. A zero or non-finite
    // vector discards the whole set, and the recomputed one has a normal per corner, 3 * 3 = 9
    // values.
    const Case cases[] = {
        {0, 0, 0.5, {0, 0, 1}, ""},
        {0, 0, 2, {0, 0, 2}, ""},
        {0, 0, 0, {0, 0, 1, 0, 0, 1, 0, 0, 1},
         "WARNING: Normals contain zero length vectors.\nWARNING: Recomputing normals for mesh 'tri'.\n"},
        {nan, 0, 1, {0, 0, 1, 0, 0, 1, 0, 0, 1},
         "WARNING: Normals contain non-finite values.\nWARNING: Recomputing normals for mesh 'tri'.\n"},
    };
    for (const Case& c : cases) {
        Mesh m = rightTriangle();
        m.name = "tri";
        m.normals = tsn::DoubleVector{c.x, c.y, c.z};
        m.normalIndices = tsn::UIntVector{0, 0, 0};
        test::CapturedLog log;
        m.checkImportedNormals();
        EXPECT_EQ(m.normals.vec(), c.normals) << c.z;
        EXPECT_EQ(log.text(), c.log);
    }
}

TEST(MeshNormals, EnsureNormalsAndMethodSetting) {
    Mesh m = rightTriangle();
    m.normals = tsn::DoubleVector{1, 0, 0};
    // The geometric normal would be 0, 0, 1; the given one survives because existing normals are
    // not recomputed.
    m.ensureNormals();
    EXPECT_EQ(m.normals, (tsn::DoubleVector{1, 0, 0}));

    // Imported normals without indices are dropped by the repair's compaction.
    Mesh noIndices = rightTriangle();
    noIndices.normals = tsn::DoubleVector{0, 0, 1};
    noIndices.checkImportedNormals();
    EXPECT_TRUE(noIndices.normals.empty());

    // Only the exact text "angle" selects corner-angle weighting: a vertex
    // shared by a big and a small triangle at a crease shows the difference.
    Mesh crease;
    *crease.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 1};
    // At vertex 0 both triangles have a 90 degree corner, but their areas are 5 and 0.5. Weighting
    // by area mixes the z and y normals 10 to 1, weighting by angle 1 to 1.
    crease.indices = tsn::UIntVector{0, 1, 2, 1, 0, 3};
    auto normalAtVertex0 = [&](const char* method) {
        setStringSetting(StringSettingId::GeneralNormalsComputationMethod, method);
        Mesh copy = crease;
        copy.ensureNormals();
        const std::size_t n = copy.normalIndices[0];
        return std::vector<double>(copy.normals.begin() + std::ptrdiff_t(3 * n), copy.normals.begin() + std::ptrdiff_t(3 * n + 3));
    };
    // The faces meet at 90 degrees, so the hard angle is raised to 180 to have them smoothed
    // together; otherwise no weighting would show.
    setDoubleSetting(DoubleSettingId::GeneralNormalsHardAngleDeg, 180.0);
    const auto area = normalAtVertex0("area");
    EXPECT_EQ(normalAtVertex0("Angle"), area);
    EXPECT_NE(normalAtVertex0("angle"), area);
    setStringSetting(StringSettingId::GeneralNormalsComputationMethod, "area");
    setDoubleSetting(DoubleSettingId::GeneralNormalsHardAngleDeg, 60.0);
}

TEST(MeshNormals, FaceNormalsAndAreas) {
    Mesh m = rightTriangle();
    // The second triangle repeats vertex 1. It keeps its place in both lists with a zero normal
    // and zero area, so entry t still belongs to triangle t.
    m.indices = tsn::UIntVector{0, 1, 2, 0, 1, 1};
    m.computeFaceNormals(true);
    EXPECT_EQ(m.faceNormals, (tsn::DoubleVector{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(m.faceAreas, (tsn::DoubleVector{0.5, 0}));
    EXPECT_DOUBLE_EQ(m.triangleArea(0), 0.5);
    const double scale2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    EXPECT_DOUBLE_EQ(m.transformedSurfaceArea(scale2), 4 * m.surfaceArea());
}

TEST(MeshNormals, UVAreasAndExtents) {
    Mesh m = rightTriangle();
    m.getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 0, 1};
    m.getOrCreateUVIndices(0) = tsn::UIntVector{0, 1, 2};
    EXPECT_DOUBLE_EQ(m.uvArea(0), 0.5);
    EXPECT_EQ(m.uvArea(1), 0.0);
    const double unit[2] = {1, 1};
    // The u values span 1.5 and the v values 0.2. A span of 1.5 exceeds the limit 1.2 but not the
    // limit 1.5, so equality does not count as exceeding.
    const tsn::DoubleVector values{0, 0, 1.5, 0.2};
    EXPECT_TRUE(Mesh::uvExtentExceeds(values, unit, 1.2));
    EXPECT_FALSE(Mesh::uvExtentExceeds(values, unit, 1.5));
    EXPECT_FALSE(m.uvSetExtentExceeds(-1, unit, -1, 0.1));
    EXPECT_TRUE(m.uvSetExtentExceeds(0, unit, -1, 0.5));
}

// Records what the generator delivers for the comparison with the mesh's arrays.
struct Delivered {
    const Mesh* mesh;
    std::vector<float> tangents, bitangents;
};

TEST(MeshNormals, EnsureTangentsStoresTheGeneratorFrames) {
    Mesh m;
    *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0.3, 0, 1, 0};
    m.indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    m.getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1};
    m.getOrCreateUVIndices(0) = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    m.ensureTangents(1); // no such set
    EXPECT_TRUE(m.tangents.empty());
    m.ensureTangents(0);
    EXPECT_FALSE(m.normals.empty());
    ASSERT_FALSE(m.tangents.empty());
    ASSERT_EQ(m.tangentIndices.size(), 6u);
    const tsn::DoubleVector first = m.tangents;
    m.ensureTangents(0);
    EXPECT_EQ(m.tangents, first);

    // Each corner's frame is a unit tangent orthogonal to its normal.
    for (std::size_t c = 0; c < 6; ++c) {
        const double* t = &m.tangents[3 * m.tangentIndices[c]];
        const double* n = &m.normals[3 * m.normalIndices[c]];
        EXPECT_NEAR(std::hypot(t[0], t[1], t[2]), 1.0, 1e-6);
        EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0, 1e-6);
    }

    // Signed tangents after unification: +1 for this orientation-preserving map.
    ASSERT_TRUE(m.unifyIndices(true, true, true, false));
    // Unified indices come first because the result holds four values per vertex, the fourth being
    // the sign.
    tsn::DoubleVector signedTangents;
    m.computeSignedTangents(signedTangents);
    ASSERT_EQ(signedTangents.size(), 4 * m.vertexCount());
    for (std::size_t v = 0; v < m.vertexCount(); ++v) EXPECT_EQ(signedTangents[4 * v + 3], 1.0);
    // Mirrored u flips the handedness.
    Mesh mirrored = m;
    for (std::size_t i = 0; i < mirrored.uvSets[0].size(); i += 2) mirrored.uvSets[0][i] = -mirrored.uvSets[0][i];
    // Existing tangents would be kept, so those brought along by the copy have to go before the
    // mirrored UVs can take effect. Unifying is repeated because the new tangents come with
    // indices of their own.
    mirrored.removeTangents();
    mirrored.ensureTangents(0);
    ASSERT_TRUE(mirrored.unifyIndices(true, true, true, false));
    mirrored.computeSignedTangents(signedTangents);
    for (std::size_t v = 0; v < mirrored.vertexCount(); ++v) EXPECT_EQ(signedTangents[4 * v + 3], -1.0);
}

} // namespace
} // namespace tsnx
