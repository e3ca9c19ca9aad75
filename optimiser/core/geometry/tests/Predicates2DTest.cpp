/*
 * Fixes the edge behaviour of the 2D predicates and of the mesh view that hands out index and
 * value arrays. The predicate tests are tables of inputs near a limit, such as corners, end points
 * and collinear segments, where a changed comparison would show first. The view tests compare
 * addresses, because a view refers to the caller's arrays instead of copying them. Those arrays
 * therefore have to outlive the record and the view.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "geometry/MeshView.h"
#include "geometry/Predicates2D.h"

namespace {

using tsn::UVPoint;

TEST(Barycentric2DTest, WeightsComeInTheOrderACB) {
    const UVPoint a{0, 0}, b{1, 0}, c{0, 1};
    struct Case {
        UVPoint p;
        double wa, wc, wb;
    };
    // The order is a, c, b: for the point (0.25, 0.5) the weight of b is u = 0.25, that of c is v
    // = 0.5, and a gets the remaining 0.25.
    const Case cases[] = {{a, 1, 0, 0}, {b, 0, 0, 1}, {c, 0, 1, 0}, {{0.25, 0.5}, 0.25, 0.5, 0.25}};
    for (const Case& k : cases) {
        double w[3];
        tsn::barycentric2D(k.p, a, b, c, w);
        EXPECT_DOUBLE_EQ(w[0], k.wa);
        EXPECT_DOUBLE_EQ(w[1], k.wc);
        EXPECT_DOUBLE_EQ(w[2], k.wb);
    }
    double w[3];
    // A triangle without area reports no error; the weights come out NaN or infinite, so a caller
    // has to expect that.
    tsn::barycentric2D({0.5, 0.5}, a, a, a, w);
    EXPECT_FALSE(std::isfinite(w[1]));
}

TEST(PointInTriangle2DTest, ToleranceWidensOrNarrowsTheTriangle) {
    const UVPoint a{0, 0}, b{1, 0}, c{0, 1};
    struct Case {
        UVPoint p;
        double tolerance;
        bool inside;
    };
    // The weights of b and c equal u and v here, so u = -0.01 passes with tolerance 0.02, while u
    // = 0.0005 fails with -0.001. At tolerance 0 the border itself is outside, hence the corners
    // and (0.5, 0.5) need 1e-9 to count.
    const Case cases[] = {
        {{0.2, 0.2}, 0.0, true},      {a, 0.0, false},           {a, 1e-9, true},
        {b, 0.0, false},              {b, 1e-9, true},           {{0.5, 0.5}, 0.0, false},
        {{0.5, 0.5}, 1e-9, true},     {{-0.01, 0.2}, 0.02, true}, {{-0.01, 0.2}, 0.0, false},
        {{0.0005, 0.2}, -0.001, false}, {{0.2, 0.2}, -0.001, true}, {{2, 2}, 0.0, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(tsn::pointInTriangle2D(k.p, a, b, c, k.tolerance), k.inside)
            << k.p.u << "," << k.p.v << " tol " << k.tolerance;
    }
    // A degenerate triangle holds nothing, not even its own corners.
    EXPECT_FALSE(tsn::pointInTriangle2D(a, a, b, b, 1.0));
}

TEST(SegmentsIntersect2DTest, CrossingTouchingAndCollinearCases) {
    struct Case {
        UVPoint p0, p1, q0, q1;
        double tolerance;
        bool intersect;
    };
    // The tolerance trims the range along the segments: the first pair crosses halfway, at ratio
    // 0.5, and a tolerance of 0.5 leaves nothing of the range. Collinear cases turn on whether an
    // end of the second lies inside the first, so the order of the two segments matters.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 0.0, true},
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 0.5, false},
        {{0, 0}, {1, 0}, {1, 0}, {1, 1}, 0.0, false},  // touches at the end point
        {{0, 0}, {1, 0}, {0, -1}, {0, 1}, 0.0, true},  // crosses at the start point
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, 0.0, false}, // lines cross outside the first
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 0.0, true},   // collinear overlap
        {{0, 0}, {1, 0}, {-1, 0}, {2, 0}, 0.0, false}, // the second contains the first
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, 0.0, false},  // parallel
        {{0, 0}, {2, 0}, {-1, 0}, {1, 0}, 0.0, true},  // collinear, second ends inside
        {{0, 0}, {2, 0}, {0, 0}, {1, 0}, 0.0, true},   // common start (NaN ratio) and end inside
    };
    for (const Case& k : cases) {
        EXPECT_EQ(tsn::segmentsIntersect2D(k.p0, k.p1, k.q0, k.q1, k.tolerance), k.intersect)
            << k.p0.u << "," << k.p0.v << "-" << k.p1.u << "," << k.p1.v << " / " << k.q0.u << "," << k.q0.v << "-"
            << k.q1.u << "," << k.q1.v;
    }
}

TEST(UVTriangleBoundsTest, BoxOfTheThreeCorners) {
    tsn::Chart chart;
    chart.uvIndices = {0, 1, 2, 2, 3, 1};
    // Triangle 0 uses (0, 0), (4, 1), (-1, 3) and triangle 1 uses (-1, 3), (9, 9), (4, 1).
    chart.uvs = {0, 0, 4, 1, -1, 3, 9, 9};
    tsn::UVBox box;
    tsn::uvTriangleBounds(chart, 0, box);
    EXPECT_EQ(box.minU, -1);
    EXPECT_EQ(box.minV, 0);
    EXPECT_EQ(box.maxU, 4);
    EXPECT_EQ(box.maxV, 3);
    tsn::uvTriangleBounds(chart, 1, box); // starts again from the empty box
    EXPECT_EQ(box.minU, -1);
    // The lowest v rises from 0 to 1, which a box still holding the first triangle could not show.
    EXPECT_EQ(box.minV, 1);
    EXPECT_EQ(box.maxU, 9);
    EXPECT_EQ(box.maxV, 9);
    const tsn::UVBox empty;
    // With the limits inverted, the first point added sets both minimum and maximum.
    EXPECT_EQ(empty.minU, DBL_MAX);
    EXPECT_EQ(empty.maxV, -DBL_MAX);
}

TEST(MeshViewTest, UVSlotsKeepTheirPlacesAndChannelsCloseGaps) {
    const tsn::UIntVector indices{0, 1, 2};
    const tsn::DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0};
    const tsn::UIntVector tangentIndices{0, 0, 0};
    const tsn::DoubleVector tangents{1, 0, 0}, bitangents{0, 1, 0};
    const tsn::UIntVector uvIndices{0, 1, 2}, materials{4};
    const tsn::DoubleVector uv0{0, 0, 1, 0, 0, 1}, uv2{0, 0, 0, 2, 2, 0}, colours{1, 1, 1, 1};
    tsn::MeshRecord record;
    record.indices = &indices;
    record.positions = &positions;
    record.tangentIndices = &tangentIndices;
    record.tangents = &tangents;
    record.bitangents = &bitangents;
    // Slots 0 and 2 are filled and 1 is left out, so a UV set number must stay valid as an index
    // into the view.
    record.uvSets[0] = {&uvIndices, &uv0};
    record.uvSets[2] = {&uvIndices, &uv2};
    // The only channel sits in slot 5 but appears as entry 0 of the view, so channel positions are
    // not slot numbers.
    record.channels[5] = {&colours, 4, 1};
    record.faceMaterials = &materials;
    record.materialIndex = 7;

    const tsn::MeshView view(record);
    EXPECT_EQ(view.positions.indices, &indices);
    EXPECT_EQ(view.positions.values, &positions);
    EXPECT_EQ(view.positions.components, 3u);
    EXPECT_EQ(view.normals.values, nullptr);
    // Bitangents have no index list of their own and share the one of the tangents.
    EXPECT_EQ(view.bitangents.indices, &tangentIndices);
    EXPECT_EQ(view.bitangents.values, &bitangents);
    ASSERT_EQ(view.uvSets.size(), 3u);
    EXPECT_EQ(view.uvSets[0].values, &uv0);
    EXPECT_EQ(view.uvSets[1].indices, nullptr);
    EXPECT_EQ(view.uvSets[1].components, 0u);
    EXPECT_EQ(view.uvSets[2].values, &uv2);
    EXPECT_EQ(view.uvSets[2].components, 2u);
    ASSERT_EQ(view.channels.size(), 1u);
    EXPECT_EQ(view.channels[0].positionIndices, &indices);
    EXPECT_EQ(view.channels[0].values, &colours);
    EXPECT_EQ(view.channels[0].components, 4u);
    EXPECT_EQ(view.channels[0].kind, 1u);
    EXPECT_EQ(view.materialIndices, &materials);
    EXPECT_EQ(view.defaultMaterial, 7);

    EXPECT_DOUBLE_EQ(tsn::triangleArea(view, 0), 0.5);
    EXPECT_DOUBLE_EQ(tsn::uvTriangleArea(view, 0, 0), 0.5);
    // The corners (0, 0), (0, 2), (2, 0) span 2 * 2 / 2 = 2; a set that is not there counts as
    // area 1, not 0.
    EXPECT_DOUBLE_EQ(tsn::uvTriangleArea(view, 0, 2), 2.0);
    EXPECT_DOUBLE_EQ(tsn::uvTriangleArea(view, 0, 1), 1.0); // slot left empty
    EXPECT_DOUBLE_EQ(tsn::uvTriangleArea(view, 0, 3), 1.0); // past the last slot

    const tsn::MeshView empty;
    EXPECT_EQ(empty.positions.indices, nullptr);
    EXPECT_TRUE(empty.uvSets.empty());
    EXPECT_TRUE(empty.channels.empty());
    EXPECT_EQ(empty.materialIndices, nullptr);
}

TEST(MeshViewTest, UVAreaDoesNotDependOnCornerOrder) {
    const tsn::DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0};
    const tsn::DoubleVector uvs{0, 0, 1, 0, 0, 1};
    // The list lives until the loop ends, so the addresses of order stored in the record stay
    // valid.
    for (const tsn::UIntVector& order : {tsn::UIntVector{0, 1, 2}, tsn::UIntVector{0, 2, 1}, tsn::UIntVector{2, 1, 0}}) {
        tsn::MeshRecord record;
        record.indices = &order;
        record.positions = &positions;
        record.uvSets[0] = {&order, &uvs};
        const tsn::MeshView view(record);
        EXPECT_DOUBLE_EQ(tsn::triangleArea(view, 0), 0.5);
        EXPECT_DOUBLE_EQ(tsn::uvTriangleArea(view, 0, 0), 0.5);
    }
}

} // namespace
