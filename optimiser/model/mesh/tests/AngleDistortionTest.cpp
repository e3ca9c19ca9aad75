// Corner-angle error of UV layouts.
#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tsnx {
namespace {

// Two triangles in the z = 0 plane; the second has a zero-length edge.
Mesh twoTriangles() {
    Mesh m;
    *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0};
    // Triangle 1 uses vertex 3 twice, so it has no corner angles to compare; the cases below rely
    // on that.
    m.indices = tsn::UIntVector{0, 1, 2, 1, 3, 3};
    return m;
}

TEST(AngleDistortion, TriangleSetMeasure) {
    const Mesh mesh = twoTriangles();
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        tsn::UIntVector positions, uvIndices;
        tsn::DoubleVector uvs;
        bool ok;
        double mean, largest;
    };
    // The right isosceles triangle mapped onto an equilateral one: corner
    // errors pi/6, pi/12, pi/12 (sum pi/3).
    const double h = std::sqrt(3.0) / 2.0;
    // The mean divides the error sum by all corners, degenerate triangles included: pi/3 over 3
    // corners gives pi/9, and with the degenerate triangle beside it pi/3 over 6 gives pi/18. The
    // largest error is pi/6 either way.
    const Case cases[] = {
        {"congruent, degenerate counted in the divisor", {0, 1, 2, 1, 3, 3}, {0, 1, 2, 0, 1, 2},
         {5, 5, 6, 5, 5, 6}, true, 0.0, 0.0},
        {"equilateral image", {0, 1, 2}, {0, 1, 2}, {0, 0, 0.5, h, 1, 0}, true, pi / 9.0, pi / 6.0},
        {"equilateral image beside a degenerate triangle", {0, 1, 2, 1, 3, 3}, {0, 1, 2, 0, 1, 2},
         {0, 0, 0.5, h, 1, 0}, true, pi / 18.0, pi / 6.0},
        {"different lengths", {0, 1, 2, 1, 3, 3}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}, false, 0.0, 0.0},
        {"too few indices", {0, 1}, {0, 1}, {0, 0, 1, 0}, false, 0.0, 0.0},
        {"only degenerate triangles", {1, 3, 3}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}, false, 0.0, 0.0},
        {"indices beyond the values", {0, 1, 9}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}, false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 shows that both outputs are written on failure too: the failing cases
        // expect 0, not the old value.
        double mean = -1.0, largest = -1.0;
        const tsn::Status status = angleDistortion(mesh, c.positions, c.uvIndices, c.uvs, mean, largest);
        EXPECT_EQ(status.ok(), c.ok);
        if (!c.ok) EXPECT_STREQ(status.message(), "Failed to compute angle distortion, no valid geometry.");
        EXPECT_NEAR(mean, c.mean, 1e-6);
        EXPECT_NEAR(largest, c.largest, 1e-6);
    }
}

TEST(AngleDistortion, MeshAveragesItsUVSets) {
    Mesh mesh = twoTriangles();
    // Drops the degenerate triangle so that the position indices are as long as the three-entry UV
    // index lists; a set whose length differs fails.
    mesh.indices = tsn::UIntVector{0, 1, 2};
    double mean = 0.0, largest = 0.0;
    EXPECT_FALSE(mesh.angleDistortion(mean, largest).ok()); // no UV set

    const double h = std::sqrt(3.0) / 2.0;
    mesh.uvSets = {tsn::DoubleVector{0, 0, 1, 0, 0, 1}, tsn::DoubleVector{0, 0, 0.5, h, 1, 0},
                   tsn::DoubleVector{0, 0, 1, 0}};
    mesh.uvIndexSets = {tsn::UIntVector{0, 1, 2}, tsn::UIntVector{0, 1, 2}, tsn::UIntVector{0, 1}};
    ASSERT_TRUE(mesh.angleDistortion(mean, largest).ok());
    // The third set fails and is left out of the mean.
    EXPECT_NEAR(mean, std::numbers::pi / 18.0, 1e-6);
    // The mean averages the two usable sets, (0 + pi/9) / 2, but the largest error is the maximum
    // over them and is not averaged.
    EXPECT_NEAR(largest, std::numbers::pi / 6.0, 1e-6);
}

} // namespace
} // namespace tsnx
