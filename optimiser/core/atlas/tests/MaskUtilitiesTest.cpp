/*
 * Tries the mask helpers on shapes small enough to count by hand: a UV square drawn into a mask
 * the caller sized, then byte masks that are turned, padded, drawn on and dilated. Masks are flat
 * arrays addressed as x + width * y, so an index in the checks is only right with the width passed
 * to the call before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "atlas/MaskUtilities.h"

namespace {

constexpr int kEmptyMask = 2147483647;

// Two counter-clockwise triangles sharing the diagonal 0-2; uvs holds u and v alternately.
tsn::Chart square(double size) {
    tsn::Chart chart;
    chart.uvIndices = {0, 1, 2, 0, 2, 3};
    chart.uvs = {0, 0, size, 0, size, size, 0, size};
    return chart;
}

int countOf(const std::vector<int>& mask, int value) {
    int n = 0;
    for (int x : mask) n += x == value;
    return n;
}

TEST(MaskUtilitiesTest, RasterisingIntoTheCallersMask) {
    // A 0.2 x 0.2 square in the corner of a 10 x 10 mask over the unit box.
    std::vector<int> mask(100, kEmptyMask);
    tsn::PixelRectangle touched;
    std::vector<tsn::MaskPixel> edges;
    tsn::rasterizeChartIntoMask(square(0.2), 3, kEmptyMask, mask, 10, 10, {0, 0, 1, 1}, 1, touched, &edges);
    // The conservative footprint (columns 0..2 for the edge on x = 0.2) grown by two rings.
    EXPECT_EQ(touched.minX, 0);
    EXPECT_EQ(touched.minY, 0);
    EXPECT_GE(touched.maxX, 2);
    EXPECT_LE(touched.maxX, 4);
    EXPECT_GT(countOf(mask, 3), 4);
    for (const auto& [x, y] : edges) {
        EXPECT_GE(x, touched.minX);
        EXPECT_LE(x, touched.maxX);
        EXPECT_EQ(mask[x + 10 * y], 3);
    }
    EXPECT_FALSE(edges.empty());
    // Five entries cannot be a 10 x 10 mask. The call must then drop the edges left from the run
    // above and return a rectangle with max below min, which reads as empty.
    std::vector<int> wrong(5, kEmptyMask);
    tsn::rasterizeChartIntoMask(square(0.2), 3, kEmptyMask, wrong, 10, 10, {0, 0, 1, 1}, 1, touched, &edges);
    EXPECT_TRUE(edges.empty());
    EXPECT_LT(touched.maxX, touched.minX);
}

TEST(MaskUtilitiesTest, ByteMasksPaddingSegmentsAndCounts) {
    std::vector<std::uint8_t> bytes;
    int w = 0, h = 0;
    tsn::UVPoint minimum;
    tsn::rasterizeChartByteMask(square(1.0), 0.0, 4.0, bytes, w, h, minimum);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 1), 16);
    // Turned by 45 degrees: a diamond, about half of its box.
    tsn::rasterizeChartByteMask(square(1.0), 0.7853981633974483, 10.0, bytes, w, h, minimum);
    // The diagonal of a 10 pixel square is 14.14, rounded up to 15. Corner (0, 1) turns to u =
    // -7.07, so the minimum is in scaled pixels.
    EXPECT_EQ(w, 15);
    EXPECT_NEAR(minimum.u, -7.0710678, 1e-6);
    const auto set = std::count(bytes.begin(), bytes.end(), 1);
    EXPECT_GT(set, 90);
    EXPECT_LT(set, 115);

    std::vector<std::uint8_t> one{1};
    int pw = 1, ph = 1;
    tsn::padByteMask(one, pw, ph, 2);
    EXPECT_EQ(pw, 5);
    EXPECT_EQ(ph, 5);
    EXPECT_EQ(std::count(one.begin(), one.end(), 1), 25);

    std::vector<std::uint8_t> image(64, 0);
    tsn::drawMaskSegment(image, 8, {0.0, 0.0}, {0.99, 0.99});
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image[i + 8 * i], 255) << i;
    EXPECT_EQ(std::count(image.begin(), image.end(), 255), 8);
    std::vector<std::uint8_t> dot(25, 0);
    // Index 12 is the centre (2, 2). Nine pixels of 255 mean that the 7 counted as set and was
    // itself rewritten.
    dot[12] = 7;
    tsn::dilateByteMask(dot, 5);
    EXPECT_EQ(std::count(dot.begin(), dot.end(), 255), 9);

    const std::vector<int> cells{1, 1, 0, 1, 0, 0};
    // The window is clipped at the grid's corner and includes the cell itself: (0,0), (1,0) and
    // (0,1) hold 1.
    EXPECT_EQ(tsn::countNeighbourCells(cells, 3, 2, 0, 0, 1, false), 3);
    EXPECT_EQ(tsn::countNeighbourCells(cells, 3, 2, 0, 0, 1, true), 1);
    EXPECT_EQ(tsn::countNeighbourCells(cells, 3, 2, 2, 1, 1, false), 1);
}

} // namespace
