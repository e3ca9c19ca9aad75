/*
 * Checks triangle measures, chart areas and vertex normals against values that can be worked out
 * on paper. The measures use one right triangle with legs of length 1; the normals use two such
 * triangles folded at a right angle, so that the hard angle alone decides whether the shared edge
 * is smooth. Output vectors are reused between calls, which shows that results replace the old
 * content.
 */
#include "geometry/MeshGeometry.h"
#include "geometry/VertexNormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tsn {
namespace {

TEST(MeshGeometry, RightTriangleMeasures) {
    const UIntVector indices{0, 1, 2};
    const DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_DOUBLE_EQ(computeTriangleArea(indices, positions, 0), 0.5);
    std::vector<double> normals, areas, angles;
    computeTriangleNormals(indices, positions, normals, &areas, &angles);
    EXPECT_EQ(normals, (std::vector<double>{0, 0, 1}));
    EXPECT_DOUBLE_EQ(areas[0], 0.5);
    // The right angle sits at corner 0; the other two corners share the remaining 90 degrees
    // equally.
    EXPECT_DOUBLE_EQ(angles[0], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(angles[1], std::numbers::pi / 4);
    EXPECT_NEAR(angles[2], std::numbers::pi / 4, 1e-15);
    DoubleVector centroids;
    computeTriangleCentroids(indices, positions, centroids);
    // Exact comparison: the x sum 0 + 1 + 0 is scaled by this very constant, so no rounding slack
    // is allowed.
    EXPECT_EQ(centroids[0], 1.0 * 0.3333333333333333);
    computeTriangleNormals(UIntVector{0, 2, 1}, positions, normals, nullptr, nullptr);
    EXPECT_EQ(normals, (std::vector<double>{0, 0, -1}));
    computeTriangleNormals(UIntVector{0, 0, 1}, positions, normals, nullptr, nullptr);
    EXPECT_EQ(normals, (std::vector<double>{0, 0, 1})); // degenerate fallback
}

TEST(MeshGeometry, MirroredChartHasTheSameUVArea) {
    Chart chart;
    chart.vertexIndices = UIntVector{0, 1, 2};
    chart.uvIndices = UIntVector{0, 1, 2};
    chart.uvs = DoubleVector{0, 0, 1, 0, 0, 1};
    const double area = computeChartUVArea(chart);
    // Swapping two corners turns the signed area from 0.5 to -0.5, and the result must drop that
    // sign.
    chart.uvIndices = UIntVector{0, 2, 1};
    EXPECT_DOUBLE_EQ(area, 0.5);
    EXPECT_DOUBLE_EQ(computeChartUVArea(chart), area);
}

// Two triangles folded 90 degrees along the edge (0, 1).
const UIntVector kFoldIndices{0, 1, 2, 1, 0, 3};
// The first triangle has normal (0, 0, 1) and the second (0, 1, 0), so the fold measures exactly
// 90 degrees.
const DoubleVector kFoldPositions{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(VertexNormals, HardAngleSplitsFoldedEdge) {
    struct Case {
        double hardAngle;
        std::vector<std::uint32_t> normalIndices;
    };
    // New numbers start at 4, after the four positions, and follow corner order: corner 3 on
    // vertex 1 takes 4, then corner 4 on vertex 0 takes 5.
    const Case cases[] = {
        {180.0, {0, 1, 2, 1, 0, 3}},  // one normal per position
        {100.0, {0, 1, 2, 1, 0, 3}},  // 90 degree fold stays smooth
        {60.0, {0, 1, 2, 4, 5, 3}},   // split: second fans take new numbers
        {0.0, {0, 1, 2, 4, 5, 3}},
    };
    for (const Case& c : cases) {
        UIntVector normalIndices;
        DoubleVector normals;
        ASSERT_EQ(computeNormals(kFoldIndices, kFoldPositions, normalIndices, normals, 0, c.hardAngle).code(), 0);
        EXPECT_EQ(normalIndices.vec(), c.normalIndices) << c.hardAngle;
        for (std::size_t k = 0; k < normals.size() / 3; ++k) {
            const double len = std::hypot(normals[3 * k], normals[3 * k + 1], normals[3 * k + 2]);
            EXPECT_NEAR(len, 1.0, 1e-12);
        }
    }
}

TEST(VertexNormals, WeightingsAndUnknownWeighting) {
    // Marker values: weighting 2 is unknown, still returns code 0 and must leave both outputs as
    // they were.
    UIntVector normalIndices{7};
    DoubleVector normals{9};
    EXPECT_EQ(computeNormals(kFoldIndices, kFoldPositions, normalIndices, normals, 2, 60.0).code(), 0);
    EXPECT_EQ(normalIndices, (UIntVector{7}));
    EXPECT_EQ(normals, (DoubleVector{9}));

    // Smooth fold: the shared vertices get the mean of (0,0,1) and (0,1,0).
    computeNormals(kFoldIndices, kFoldPositions, normalIndices, normals, 1, 180.0);
    // Both triangles have the same area and a right angle at vertex 0, so the sum (0, 1, 1) is
    // divided by its length, the square root of 2.
    EXPECT_NEAR(normals[1], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(normals[2], std::sqrt(0.5), 1e-12);
}

TEST(VertexNormals, DegenerateVertexFallbacks) {
    // All triangles of vertex 0..2 have zero area.
    const UIntVector indices{0, 1, 2};
    // The three points lie on the x axis, so there is no direction to derive and each vertex gets
    // (0, 0, 1).
    const DoubleVector positions{0, 0, 0, 1, 0, 0, 2, 0, 0};
    UIntVector normalIndices;
    DoubleVector normals;
    computeNormalsAreaWeighted(indices, positions, normalIndices, normals, 60.0);
    EXPECT_EQ(normals, (DoubleVector{0, 0, 1, 0, 0, 1, 0, 0, 1}));
}

} // namespace
} // namespace tsn
