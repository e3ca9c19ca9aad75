#include "atlas/UVTriangleOverlap.h"

#include <gtest/gtest.h>

namespace tsn {
namespace {

struct OverlapCase {
    const char* name;
    UIntVector indices; // two triangles
    DoubleVector uvs;
    bool overlap;
};

TEST(UVTrianglesOverlap, Cases) {
    const OverlapCase cases[] = {
        // Neighbours of a strip share edge 1-2 in opposite directions.
        {"strip neighbours", {0, 1, 2, 2, 1, 3}, {0, 0, 1, 0, 0, 1, 1, 1}, false},
        {"neighbour folded over the shared edge", {0, 1, 2, 2, 1, 3}, {0, 0, 1, 0, 0, 1, 0.2, 0.2}, true},
        // The same three vertices run the other way round.
        {"coinciding triangles", {0, 1, 2, 1, 0, 2}, {0, 0, 1, 0, 0, 1}, true},
        {"a triangle with itself", {0, 1, 2, 0, 1, 2}, {0, 0, 1, 0, 0, 1}, true},
        {"shared corner only", {0, 1, 2, 0, 3, 4}, {0, 0, 1, 0, 0, 1, -1, 0, 0, -1}, false},
        {"corner on the other's edge", {0, 1, 2, 3, 4, 5}, {0, 0, 2, 0, 0, 2, 1, 0, 2, -1, 0, -1}, false},
        {"small triangle inside a large one", {0, 1, 2, 3, 4, 5},
         {0, 0, 10, 0, 0, 10, 1, 1, 2, 1, 1, 2}, true},
        {"large triangle round a small one", {3, 4, 5, 0, 1, 2},
         {0, 0, 10, 0, 0, 10, 1, 1, 2, 1, 1, 2}, true},
        {"star of David", {0, 1, 2, 3, 4, 5},
         {0, 0, 2, 0, 1, 1.7, 0, 1.15, 1, -0.55, 2, 1.15}, true},
        {"apart", {0, 1, 2, 3, 4, 5}, {0, 0, 1, 0, 0, 1, 3, 3, 4, 3, 3, 4}, false},
        // Edge 0-1 in the same direction in both: no side test, the general
        // tests find the second triangle's corner inside the first.
        {"same-direction shared edge, overlapping", {0, 1, 2, 0, 1, 3}, {0, 0, 2, 0, 0, 2, 0.5, 0.5}, true},
        {"same-direction shared edge, apart", {0, 1, 2, 0, 1, 3}, {0, 0, 2, 0, 0, 2, 1, -1}, false},
        // Corners within the margin of an edge do not count.
        {"corner just inside the margin", {0, 1, 2, 3, 4, 5},
         {0, 0, 1, 0, 0, 1, 0.5, 0.0005, 0.5, -1, 1, -1}, false},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uvTrianglesOverlap(c.indices, c.uvs, 0, 1), c.overlap);
        EXPECT_EQ(uvTrianglesOverlap(c.indices, c.uvs, 1, 0), c.overlap);
        Chart chart;
        chart.uvIndices = c.indices;
        chart.uvs = c.uvs;
        EXPECT_EQ(chartTrianglesOverlap(chart, 0, 1), c.overlap);
    }
}

} // namespace
} // namespace tsn
