/*
 * Pins down which meshes validateAttributeSizes() accepts and the exact message it gives for the
 * others. Each table case starts from a valid triangle, applies one change and compares the
 * returned status. A second test covers the flag that leaves out the checks of values, and the
 * unit vector check called directly.
 */
#include "MeshTestSupport.h"
#include "mesh/MeshValidation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tsnx {
namespace {

// The smallest mesh that passes: 3 positions, or 9 values, and one triangle. The numbers in the
// expected messages follow from these sizes.
Mesh triangle() {
    Mesh m;
    *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.indices = tsn::UIntVector{0, 1, 2};
    return m;
}

TEST(MeshValidation, MessagesOfTheChecks) {
    struct Case {
        const char* what;
        std::function<void(Mesh&)> change;
        const char* message; // empty: passes
    };
    const double nan = std::nan("");
    // Out-of-bounds messages name the corner, then the offset of its element and the array size.
    // An element must fit completely: 11 weights fail at corner 2 because its four values start at
    // 8 and would need 12. The normal length cases place the tolerance between 0.005 and 0.01.
    const Case cases[] = {
        {"empty mesh", [](Mesh& m) { m = Mesh(); }, ""},
        {"empty positions", [](Mesh& m) { m.positions->clear(); }, "positions index 0 is out of bounds (0 / 0)"},
        {"index 3", [](Mesh& m) { m.indices[2] = 3; }, "positions index 2 is out of bounds (9 / 9)"},
        {"normal 1.005", [](Mesh& m) { m.normals = {0, 0, 1.005}; m.normalIndices = {0, 0, 0}; }, ""},
        {"normal 1.01", [](Mesh& m) { m.normals = {0, 0, 1.01}; m.normalIndices = {0, 0, 0}; },
         "normals contains non-normalized element 0"},
        {"four normal values", [](Mesh& m) { m.normals = {0, 0, 1, 0}; m.normalIndices = {0, 0, 0}; },
         "normals size is not divisible by 3"},
        {"normal values without indices", [](Mesh& m) { m.normals = {0, 0, 7}; }, ""},
        {"short normal indices", [](Mesh& m) { m.normals = {0, 0, 1}; m.normalIndices = {0}; },
         "Invalid indices size: normals"},
        {"uv lists out of step", [](Mesh& m) { m.uvIndexSets.emplace_back(); }, "UV set vertex and index data is faulty."},
        {"uv NaN", [nan](Mesh& m) {
             // The first UV set is valid, so the message has to name the second one. The NaN is
             // the last of its six values, position 5.
             m.getOrCreateUVSet(0) = {0, 0, 0, 0, 0, 0};
             m.getOrCreateUVIndices(0) = {0, 1, 2};
             m.getOrCreateUVSet(1) = {0, 0, 0, 0, 0, nan};
             m.getOrCreateUVIndices(1) = {0, 1, 2};
         }, "texcoords1 contains non-finite value at position 5"},
        {"uv indices short", [](Mesh& m) { m.getOrCreateUVSet(0) = {0, 0}; }, "Invalid indices size: uvs"},
        {"tangent sizes", [](Mesh& m) { m.tangents = {1, 0, 0}; m.bitangents = {}; m.tangentIndices = {0, 0, 0}; },
         "tangents and bitangents have different sizes: 3 vs 0"},
        // Added checks: arrays addressed through the position indices and per-triangle arrays.
        {"colors short", [](Mesh& m) { m.colors = {1, 1, 1, 1, 1, 1, 1, 1}; }, "colors index 2 is out of bounds (8 / 8)"},
        {"colors fit", [](Mesh& m) { m.colors = tsn::DoubleVector(12); }, ""},
        {"quality short", [](Mesh& m) { m.quality = {1}; }, "quality index 1 is out of bounds (1 / 1)"},
        {"joints short", [](Mesh& m) { m.jointIndices = tsn::UIntVector(4); }, "joints index 1 is out of bounds (4 / 4)"},
        {"weights short", [](Mesh& m) { m.jointWeights = tsn::DoubleVector(11); }, "weights index 2 is out of bounds (8 / 11)"},
        {"face materials", [](Mesh& m) { m.faceMaterials = {0, 0}; }, "Invalid size: faceMaterials"},
        {"face normals", [](Mesh& m) { m.faceNormals = {0, 0, 1, 0}; }, "Invalid size: faceNormals"},
        {"face areas", [](Mesh& m) { m.faceAreas = {1, 2}; }, "Invalid size: faceAreas"},
        {"polygon ids", [](Mesh& m) { m.nonTriangular = 1; }, "Invalid size: polygonIds"},
        {"partial trailing position", [](Mesh& m) { m.positions->push_back(1); m.indices[2] = 3; },
         "positions index 2 is out of bounds (9 / 10)"},
    };
    for (const Case& c : cases) {
        Mesh m = triangle();
        c.change(m);
        const tsn::Status status = validateAttributeSizes(m, false);
        // An empty message marks a case that must pass. All failures share the code 4, so the text
        // is what tells them apart.
        if (*c.message == 0) {
            EXPECT_EQ(status.code(), 0) << c.what << ": " << status.message();
        } else {
            EXPECT_EQ(status.code(), 4) << c.what;
            EXPECT_STREQ(status.message(), c.message) << c.what;
        }
    }
}

TEST(MeshValidation, SkipValuesLooksOnlyAtIndicesAndLengths) {
    Mesh m = triangle();
    (*m.positions)[0] = std::nan("");
    EXPECT_EQ(validateAttributeSizes(m, true).code(), 0);
    EXPECT_STREQ(validateAttributeSizes(m, false).message(), "positions contains non-finite value at position 0");
    // Unit vectors are reported by element, not by value: the NaN is value 3, the start of element
    // 1.
    tsn::DoubleVector normals{0, 0, 1, std::nan(""), 0, 1};
    EXPECT_STREQ(checkUnitVectors(normals, "n").message(), "n contains non-finite values at element 1");
}

} // namespace
} // namespace tsnx
