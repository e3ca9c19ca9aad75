// Draco-compressed GLB files of a scene with seams and every attribute the
// writer knows, read back: each attribute within the step of the bits it was
// written with (exact when lossless), and those bits found again on import.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfFixedScene.h"
#include "gltf/tests/GltfValidator.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace tsnx {
namespace {

// One triangle corner with every attribute in one row: position 3, UV 2,
// normal 3, tangent 3 and its handedness 1, colour 4, weights 4, joints 4.
constexpr std::size_t kPosition = 0, kUv = 3, kNormal = 5, kTangent = 8, kColor = 12, kWeights = 16, kJoints = 20,
                      kValues = 24;
using Corner = std::array<double, kValues>;
using Triangle = std::array<Corner, 3>;

std::vector<Triangle> triangles(const Mesh& mesh) {
    std::vector<Triangle> out;
    const tsn::DoubleVector* uvs = mesh.getUVSet(0);
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        Triangle triangle{};
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t k = 3 * t + c, v = mesh.indices[k];
            Corner& corner = triangle[c];
            for (std::size_t i = 0; i < 3; ++i) corner[kPosition + i] = (*mesh.positions)[3 * v + i];
            if (uvs)
                for (std::size_t i = 0; i < 2; ++i) corner[kUv + i] = (*uvs)[2 * (*mesh.getUVIndices(0))[k] + i];
            if (!mesh.normals.empty())
                for (std::size_t i = 0; i < 3; ++i) corner[kNormal + i] = mesh.normals[3 * mesh.normalIndices[k] + i];
            if (!mesh.tangents.empty()) {
                const std::size_t f = mesh.tangentIndices[k];
                for (std::size_t i = 0; i < 3; ++i) corner[kTangent + i] = mesh.tangents[3 * f + i];
                // The handedness: which side of the normal plane the bitangent lies on.
                const double* n = corner.data() + kNormal;
                const double* tg = mesh.tangents.data() + 3 * f;
                const double* b = mesh.bitangents.data() + 3 * f;
                const double cross[3] = {n[1] * tg[2] - n[2] * tg[1], n[2] * tg[0] - n[0] * tg[2], n[0] * tg[1] - n[1] * tg[0]};
                corner[kTangent + 3] = cross[0] * b[0] + cross[1] * b[1] + cross[2] * b[2] < 0 ? -1 : 1;
            }
            for (std::size_t i = 0; i < 4; ++i) {
                if (!mesh.colors.empty()) corner[kColor + i] = mesh.colors[4 * v + i];
                if (!mesh.jointWeights.empty()) corner[kWeights + i] = mesh.jointWeights[4 * v + i];
                if (!mesh.jointIndices.empty()) corner[kJoints + i] = mesh.jointIndices[4 * v + i];
            }
        }
        out.push_back(triangle);
    }
    return out;
}

// Per attribute the largest difference that still counts as the same value.
using Tolerance = std::array<double, kValues>;

bool sameCorner(const Corner& a, const Corner& b, const Tolerance& tol) {
    for (std::size_t i = 0; i < kValues; ++i)
        if (!(std::abs(a[i] - b[i]) <= tol[i])) return false;
    return true;
}

// Triangles of expected without a counterpart in actual (any rotation of
// its corners), counted both ways.
std::size_t unmatched(const std::vector<Triangle>& expected, const std::vector<Triangle>& actual, const Tolerance& tol) {
    std::size_t count = 0;
    for (const auto* from : {&expected, &actual}) {
        const auto& to = from == &expected ? actual : expected;
        for (const Triangle& t : *from) {
            bool found = false;
            for (const Triangle& u : to)
                for (std::size_t r = 0; r < 3 && !found; ++r)
                    found = sameCorner(t[0], u[r], tol) && sameCorner(t[1], u[(r + 1) % 3], tol) &&
                            sameCorner(t[2], u[(r + 2) % 3], tol);
            count += found ? 0 : 1;
        }
    }
    return count;
}

// The step of a quantisation over a range of the given width; 0 without
// quantisation. Draco quantises over each attribute's own range, which lies
// within the width given here.
double step(int bits, double width) { return bits > 0 ? width / double((1u << bits) - 1) : 0.0; }

TEST(GltfDracoAttributes, EveryAttributeDecodesWithinTheStepOfItsBits) {
    test::ScratchDirectory dir("gltf_draco_attributes");
    const Asset scene = test::fixedScene();
    test::CapturedLog log;
    GeoCompressionOptions none;
    none.method = 0;
    ASSERT_TRUE(exportGLTF(scene, dir.file("plain.glb"), dir.path(), true, false, none)) << log.text();
    Asset plain;
    ASSERT_TRUE(importGLTF(dir.file("plain.glb"), plain, true)) << log.text();

    struct Case {
        const char* file;
        int method, tangentBits, colorBits, weightsBits;
    };
    // Lossless; quantised with the generic attributes stored without loss,
    // as the settings alone give; quantised with bits for each of them.
    const Case cases[] = {{"lossless.glb", 1, 0, 0, 0}, {"settings.glb", 2, 0, 0, 0}, {"generic.glb", 2, 10, 8, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GeoCompressionOptions options = none;
        options.method = c.method;
        options.tangentQuantization = c.tangentBits;
        options.colorQuantization = c.colorBits;
        options.weightsQuantization = c.weightsBits;
        ASSERT_TRUE(exportGLTF(scene, dir.file(c.file), dir.path(), true, false, options)) << log.text();
        EXPECT_VALID(dir.file(c.file));
        Asset back;
        ASSERT_TRUE(importGLTF(dir.file(c.file), back, true)) << log.text();
        EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();

        const bool lossy = c.method == 2;
        EXPECT_EQ(back.dracoQuantization.position, lossy ? options.positionQuantization : 0);
        EXPECT_EQ(back.dracoQuantization.tangent, c.tangentBits);
        EXPECT_EQ(back.dracoQuantization.color, c.colorBits);
        EXPECT_EQ(back.dracoQuantization.weights, c.weightsBits);

        Tolerance tol{};
        for (std::size_t i = 0; i < 3; ++i) tol[kPosition + i] = lossy ? step(options.positionQuantization, 2.0) : 0;
        for (std::size_t i = 0; i < 2; ++i) tol[kUv + i] = lossy ? step(options.uvQuantization, 1.0) : 0;
        // Octahedral normals spend about two steps of a unit component.
        for (std::size_t i = 0; i < 3; ++i) tol[kNormal + i] = lossy ? 2 * step(options.normalQuantization - 1, 2.0) : 0;
        // Tangents are renormalised after decoding: a step on either side.
        for (std::size_t i = 0; i < 3; ++i) tol[kTangent + i] = 2 * step(c.tangentBits, 2.0);
        for (std::size_t i = 0; i < 4; ++i) {
            tol[kColor + i] = step(c.colorBits, 1.0);
            tol[kWeights + i] = step(c.weightsBits, 1.0);
        }
        ASSERT_EQ(back.meshes.size(), plain.meshes.size());
        for (std::size_t m = 0; m < plain.meshes.size(); ++m) {
            const auto expected = triangles(*plain.meshes[m]), actual = triangles(*back.meshes[m]);
            ASSERT_EQ(actual.size(), expected.size()) << "mesh " << m;
            EXPECT_EQ(unmatched(expected, actual, tol), 0u) << "mesh " << m;
        }
    }
}

} // namespace
} // namespace tsnx
