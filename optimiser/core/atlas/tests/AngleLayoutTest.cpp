/*
 * Checks layoutFromAngles, which turns one angle per triangle corner into UV positions, by
 * comparing its output with known coordinates or by measuring the angles again in the finished
 * layout. The layout is fixed by two pinned vertices, and the remaining ones follow from the
 * angles. Where no layout can be solved, the call must return false, keep the UVs it was given and
 * log a single error.
 */
#include "atlas/AngleLayout.h"

#include "AtlasTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tsn {
namespace {

using std::numbers::pi;

struct OneTriangleCase {
    const char* name;
    double a0, a1, a2;
    double u0, v0;
};

TEST(LayoutFromAngles, OneTrianglePlacesCornerZeroFromItsAngles) {
    // With the pins at (0, 1) and (0, 0), equal angles put corner 0 at distance 1 from both, hence
    // u = -sqrt(3)/2. A right angle at corner 0 puts it at (-0.5, 0.5).
    const OneTriangleCase cases[] = {
        {"equilateral", pi / 3, pi / 3, pi / 3, -std::sqrt(3.0) / 2, 0.5},
        {"right", pi / 2, pi / 4, pi / 4, -0.5, 0.5},
    };
    for (const OneTriangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UIntVector indices{0, 1, 2};
        const DoubleVector angles{c.a0, c.a1, c.a2};
        // The filler 7.0 differs from all expected values, so an entry left unwritten fails the
        // test.
        DoubleVector uvs(6, 7.0);
        ASSERT_TRUE(layoutFromAngles(indices, angles, uvs));
        EXPECT_NEAR(uvs[0], c.u0, 1e-12);
        EXPECT_NEAR(uvs[1], c.v0, 1e-12);
        // Pins exact whatever the solve gave.
        EXPECT_EQ(uvs[2], 0.0);
        EXPECT_EQ(uvs[3], 1.0);
        EXPECT_EQ(uvs[4], 0.0);
        EXPECT_EQ(uvs[5], 0.0);
    }
}

TEST(LayoutFromAngles, TwoTrianglesKeepTheirAnglesAndOrientation) {
    // A unit square split along its diagonal: corner angles from the shape.
    const UIntVector indices{0, 1, 2, 0, 2, 3};
    // Angles run parallel to the indices, one per corner: vertex 0 has pi/2 in the first triangle
    // and pi/4 in the second.
    const DoubleVector angles{pi / 2, pi / 4, pi / 4, pi / 4, pi / 2, pi / 4};
    DoubleVector uvs(8, 0.0);
    ASSERT_TRUE(layoutFromAngles(indices, angles, uvs));
    // The absolute cross product makes this angle unsigned, so a mirrored triangle would pass; the
    // turning sense is tested separately below.
    auto angleAt = [&](int corner, int a, int b) {
        const double ux = uvs[2 * a] - uvs[2 * corner], uy = uvs[2 * a + 1] - uvs[2 * corner + 1];
        const double vx = uvs[2 * b] - uvs[2 * corner], vy = uvs[2 * b + 1] - uvs[2 * corner + 1];
        return std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
    };
    for (int t = 0; t < 2; ++t) {
        for (int j = 0; j < 3; ++j) {
            const int c = static_cast<int>(indices[3 * t + j]);
            const int a = static_cast<int>(indices[3 * t + (j + 1) % 3]);
            const int b = static_cast<int>(indices[3 * t + (j + 2) % 3]);
            EXPECT_NEAR(angleAt(c, a, b), angles[3 * t + j], 1e-9);
        }
    }
    // Both triangles come out with the same (clockwise) turning sense.
    auto signedArea = [&](int t) {
        const int a = static_cast<int>(indices[3 * t]), b = static_cast<int>(indices[3 * t + 1]),
                  c = static_cast<int>(indices[3 * t + 2]);
        // Twice the signed area, which is enough as only its sign is tested.
        return (uvs[2 * b] - uvs[2 * a]) * (uvs[2 * c + 1] - uvs[2 * a + 1]) -
               (uvs[2 * b + 1] - uvs[2 * a + 1]) * (uvs[2 * c] - uvs[2 * a]);
    };
    EXPECT_LT(signedArea(0), 0.0);
    EXPECT_LT(signedArea(1), 0.0);
}

TEST(LayoutFromAngles, UnsolvableSystemsLeaveUVsAndLogOnce) {
    struct Case {
        const char* name;
        UIntVector indices;
        DoubleVector angles;
        std::size_t uvCount;
    };
    const Case cases[] = {
        // Vertex 0 is used by no triangle: its columns are empty.
        {"unused vertex", {1, 2, 3}, {pi / 3, pi / 3, pi / 3}, 4},
        {"two UV vertices", {0, 1, 1}, {pi / 3, pi / 3, pi / 3}, 2},
        {"angles not numbers", {0, 1, 2}, {std::nan(""), 1.0, 1.0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the exact comparison below also proves that the message
        // came once.
        test::CapturedCoreLog log(3);
        DoubleVector uvs(2 * c.uvCount, 0.25);
        const DoubleVector before = uvs;
        EXPECT_FALSE(layoutFromAngles(c.indices, c.angles, uvs));
        EXPECT_EQ(uvs, before);
        EXPECT_EQ(log.errors(), "ERROR: Unable to reconstruct angles.\n");
    }
}

TEST(LayoutFromAngles, EmptyChartIsWrittenTrivially) {
    // One UV vertex has no room for two pins, so this also shows that nothing is pinned when there
    // are no triangles.
    DoubleVector uvs{1.0, 2.0};
    EXPECT_TRUE(layoutFromAngles(UIntVector{}, DoubleVector{}, uvs));
    EXPECT_EQ(uvs, (DoubleVector{1.0, 2.0}));
}

} // namespace
} // namespace tsn
