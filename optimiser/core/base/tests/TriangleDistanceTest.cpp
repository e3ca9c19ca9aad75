#include "base/TriangleDistance.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vec = Eigen::Vector3d;

// The nearest point of a triangle in every region of its corners, edges and
// face, and of degenerate triangles (collinear or coincident corners): an
// edge of no length, whose region test holds for any point, divided zero by
// zero there.
TEST(TriangleDistanceTest, NearestPointInEveryRegion) {
    const Vec a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case {
        const char* region;
        Vec a, b, c, p, nearest;
    };
    const Case cases[] = {
        {"corner a", a, b, c, Vec(-1, -1, 1), a},
        {"corner b", a, b, c, Vec(3, -0.5, 0), b},
        {"corner c", a, b, c, Vec(-0.5, 3, -2), c},
        {"edge ab", a, b, c, Vec(1, -1, 0), Vec(1, 0, 0)},
        {"edge ac", a, b, c, Vec(-1, 1, 0.5), Vec(0, 1, 0)},
        {"edge bc", a, b, c, Vec(2, 2, 0), Vec(1, 1, 0)},
        {"face above", a, b, c, Vec(0.5, 0.5, 3), Vec(0.5, 0.5, 0)},
        {"face below", a, b, c, Vec(0.25, 1, -1), Vec(0.25, 1, 0)},
        {"collinear corners", Vec(0, 0, 0), Vec(1, 0, 0), Vec(3, 0, 0), Vec(2, 1, 0), Vec(2, 0, 0)},
        {"collinear, beyond the end", Vec(0, 0, 0), Vec(1, 0, 0), Vec(3, 0, 0), Vec(4, 0, 1), Vec(3, 0, 0)},
        {"one point", Vec(1, 1, 1), Vec(1, 1, 1), Vec(1, 1, 1), Vec(1, 1, 3), Vec(1, 1, 1)},
        {"a and b coincide", Vec(0, 0, 0), Vec(0, 0, 0), Vec(1, 0, 0), Vec(0.5, 1, 0), Vec(0.5, 0, 0)},
        {"a and c coincide", Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 0, 0), Vec(0.5, 1, 0), Vec(0.5, 0, 0)},
        {"b and c coincide", Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 0, 0), Vec(0.5, -1, 0), Vec(0.5, 0, 0)},
    };
    for (const Case& k : cases) {
        const Vec offset = tsn::offsetFromTriangle(k.p, k.a, k.b, k.c);
        ASSERT_TRUE(offset.allFinite()) << k.region;
        EXPECT_LT((k.p - offset - k.nearest).norm(), 1e-12) << k.region;
        EXPECT_NEAR(offset.norm(), (k.p - k.nearest).norm(), 1e-12) << k.region;
    }
}

// The corners' order does not change the answer.
TEST(TriangleDistanceTest, CornerOrderDoesNotMatter) {
    const Vec v[3] = {Vec(0.3, -1, 2), Vec(4, 0.5, 1), Vec(-2, 3, 0)};
    const Vec points[] = {Vec(0, 0, 0), Vec(5, 5, 5), Vec(1, 1, 1.2), Vec(-3, 4, 0), Vec(4.5, 0.4, 1)};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const Vec& p : points) {
        const double reference = tsn::offsetFromTriangle(p, v[0], v[1], v[2]).norm();
        for (const auto& o : orders)
            EXPECT_NEAR(tsn::offsetFromTriangle(p, v[o[0]], v[o[1]], v[o[2]]).norm(), reference, 1e-12);
    }
}

} // namespace
