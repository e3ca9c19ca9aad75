#include "bake/ProbeClearance.h"
#include "bake/TransferRay.h"

#include "AnalyticScenes.h"
#include "BakeTestScenes.h"
#include "Icosphere.h"
#include "raycast/SurfaceInterpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace tsn {
namespace {

using V3 = std::array<double, 3>;

test::BakeScene sphere(double radius, bool inward) {
    const test::Icosphere s = test::makeIcosphere(2);
    std::vector<double> p;
    std::vector<std::uint32_t> f;
    for (const auto& q : s.points)
        for (double c : q) p.push_back(radius * c);
    for (const auto& t : s.faces) f.insert(f.end(), {t[0], inward ? t[2] : t[1], inward ? t[1] : t[2]});
    test::BakeScene scene;
    scene.addShown(p, f);
    return scene;
}

CasterRay ray(const V3& origin, const V3& direction, double length) {
    CasterRay r;
    for (int k = 0; k < 3; ++k) {
        r.origin[k] = origin[std::size_t(k)];
        r.direction[k] = direction[std::size_t(k)];
    }
    r.length = length;
    return r;
}

// A bundle of probes as the transfer casts them: from one origin, along a
// unit axis and tilted from it by up to atan(spread) (the transfer's 0.5)
// towards four sides, all excluding the triangle `from`.
struct Bundle {
    V3 origin, axis;
    double spread, length;
};

// The cone that holds a bundle's directions, widened for their rounding.
bool shownClear(const ProbeClearance& clearance, std::uint32_t from, const Bundle& b, double near) {
    const double angle = std::atan(b.spread) + 1e-6;
    return clearance.noHitBeyond(from, b.origin.data(), b.axis.data(), std::cos(angle), std::sin(angle), b.length,
                                 near);
}

// Over the probes of the bundle, the largest distance of a probe's nearest
// hit (-1 when no probe hits): what the transfer reads of each probe.
double nearestHit(const RayCasterEmbree& caster, std::uint32_t from, const Bundle& b) {
    std::size_t axis = 0;
    for (std::size_t k = 1; k < 3; ++k) axis = std::fabs(b.axis[k]) < std::fabs(b.axis[axis]) ? k : axis;
    V3 t1{}, unit{};
    unit[axis] = 1.0;
    t1 = {b.axis[1] * unit[2] - b.axis[2] * unit[1], b.axis[2] * unit[0] - b.axis[0] * unit[2],
          b.axis[0] * unit[1] - b.axis[1] * unit[0]};
    const V3 t2{t1[1] * b.axis[2] - t1[2] * b.axis[1], t1[2] * b.axis[0] - t1[0] * b.axis[2],
                t1[0] * b.axis[1] - t1[1] * b.axis[0]};
    double nearest = -1.0;
    for (const auto& [t, sign] : {std::pair{t1, 0.0}, {t1, 1.0}, {t1, -1.0}, {t2, 1.0}, {t2, -1.0}}) {
        V3 d;
        for (std::size_t k = 0; k < 3; ++k) d[k] = b.axis[k] + sign * b.spread * t[k];
        const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& c : d) c /= l;
        CasterRay r = ray(b.origin, d, b.length);
        r.excluded = from;
        RayHitInfo hit;
        if (caster.intersectAny(r, hit)) nearest = std::max(nearest, hit.distance);
    }
    return nearest;
}

// The plate of addPlate at z = 0 is triangle 0; its point (0, 0, 0) lies
// well inside. Its coordinates reach 30; the bounds allow for a slack of
// 2^-16 of the coordinates in reach (some 7e-4 here). Reach 2.01 as for
// probes of D = 1. Every bundle shown clear beyond `near` is cast to
// confirm that it meets nothing, or something nearer than `near`.
TEST(ProbeClearanceTest, BundlesShownClearOfAPlate) {
    struct Case {
        const char* what;
        std::vector<double> plates; // facing-down plates added to the target
        Bundle bundle;
        double near;
        bool shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const V3 up{0, 0, 1};
    const Case cases[] = {
        {"up from above, nothing at all", {}, {{0, 0, 1e-2}, up, 0, 2}, 0, true},
        {"up from within rounding of the plane, far hits", {}, {{0, 0, 1e-9}, up, 0, 2}, 0.01, true},
        {"up from within rounding of the plane, any hit", {}, {{0, 0, 1e-9}, up, 0, 2}, 0, false},
        {"from below the plane", {}, {{0, 0, -1e-2}, up, 0, 2}, 0.1, true},
        {"the side probes", {}, {{0, 0, 1e-9}, up, 0.5, 2}, 0.01, true},
        {"an axis tilted by 37 degrees", {}, {{0, 0, 1e-9}, {0.6, 0.0, 0.8}, 0.5, 2}, 0.01, true},
        {"spread down to the plane", {}, {{0, 0, 1e-2}, {0.6, 0.0, 0.8}, 1.5, 1}, 0.01, false},
        {"grazing along the plane", {}, {{0, 0, 1e-2}, {1, 0, 0}, 0, 1}, 0.01, false},
        {"descending", {}, {{0, 0, 1e-2}, {0.6, 0, -0.8}, 0, 1}, 0.01, false},
        {"not a unit axis", {}, {{0, 0, 1e-2}, {0, 0, 2}, 0, 1}, 0.01, false},
        {"longer than the reach", {}, {{0, 0, 1e-2}, up, 0, 1000}, 0.01, false},
        {"starting far from the triangle", {}, {{0, 0, 100}, up, 0, 1}, 0.01, false},
        {"a plate above within reach", {0.4}, {{0, 0, 1e-9}, up, 0.5, 2}, 0.01, false},
        {"a plate above nearer than near", {0.005}, {{0, 0, 1e-9}, up, 0, 2}, 0.1, true},
        {"a plate above beyond reach", {500}, {{0, 0, 1e-9}, up, 0.5, 2}, 0.01, true},
        {"a negative near", {}, {{0, 0, 1e-2}, up, 0, 2}, -1, false},
        {"not finite", {}, {{nan, 0, 1e-2}, up, 0, 2}, 0.01, false},
    };
    for (const Case& c : cases) {
        test::BakeScene target;
        test::addPlate(target, 0, true);
        for (double z : c.plates) test::addPlate(target, z, false);
        const auto caster = target.caster();
        ASSERT_TRUE(caster) << c.what;
        const ProbeClearance clearance(*caster, 2.01);
        EXPECT_EQ(shownClear(clearance, 0, c.bundle, c.near), c.shown) << c.what;
        if (c.shown) {
            const double hit = nearestHit(*caster, 0, c.bundle);
            EXPECT_TRUE(c.near > 0 ? hit < c.near : hit < 0) << c.what << ": a hit at " << hit;
        }
    }
    test::BakeScene target;
    test::addPlate(target, 0, true);
    const auto caster = target.caster();
    const Bundle up1{{0, 0, 1e-2}, up, 0, 2};
    EXPECT_FALSE(shownClear(ProbeClearance(*caster, 2.01), 1, up1, 0.01)) << "no such triangle";
    EXPECT_FALSE(shownClear(ProbeClearance(*caster, std::numeric_limits<double>::quiet_NaN()), 0, up1, 0.01));
    RayCasterEmbree empty;
    EXPECT_FALSE(shownClear(ProbeClearance(empty, 2.01), 0, up1, 0.01)) << "no scene";
}

// A plate with a neighbour across its long edge that rises gently (slope
// 0.1) or steeply (slope 3): probes that climb faster than the neighbour
// are shown clear of it beyond a short distance, slower ones are cast.
TEST(ProbeClearanceTest, GentleNeighboursAreLeftBehind) {
    struct Case {
        const char* what;
        double slope;
        V3 axis;
        double spread;
        bool shown;
    };
    const double e = 0.70710678118654752; // towards the neighbour
    const Case cases[] = {
        {"gentle, up", 0.1, {0, 0, 1}, 0.5, true},
        {"gentle, tilted towards it", 0.1, {0.6 * e, 0.6 * e, 0.8}, 0.5, true},
        {"steep, up", 3.0, {0, 0, 1}, 0.5, false},
        {"gentle, climbing slower than it", 0.1, {0.9975 * e, 0.9975 * e, 0.0706}, 0, false},
    };
    for (const Case& c : cases) {
        test::BakeScene target;
        // The plate's far edge runs from (30, -10) to (-10, 30); the
        // neighbour's third corner lies 28.3 beyond it.
        test::addPlate(target, 0, true);
        const double h = c.slope * 40.0 / std::sqrt(2.0);
        target.addShown({30, -10, 0, 30, 30, h, -10, 30, 0}, {0, 1, 2});
        const auto caster = target.caster();
        ASSERT_TRUE(caster) << c.what;
        const ProbeClearance clearance(*caster, 2.01);
        const Bundle bundle{{9.99, 9.99, 1e-9}, c.axis, c.spread, 1};
        EXPECT_EQ(shownClear(clearance, 0, bundle, 0.01), c.shown) << c.what;
        if (c.shown) {
            EXPECT_LT(nearestHit(*caster, 0, bundle), 0.01) << c.what;
        }
    }
}

// A rough, gently curved height field over [0, 2] x [0, 1] like a scan:
// grid heights of low-frequency sines plus noise of amplitude `noise`, with
// vertex normals from central differences.
test::BakeScene roughField(int rows, double noise, double lift) {
    const int columns = 2 * rows;
    std::vector<double> p, normals;
    std::vector<std::uint32_t> f;
    const auto height = [&](int i, int j) {
        const double x = 2.0 * i / columns, y = double(j) / rows;
        const double hash = std::sin(12.9898 * i + 78.233 * j) * 43758.5453;
        return lift + 0.06 * std::sin(4.71238898 * x) * std::cos(6.28318531 * y) + noise * (2 * (hash - std::floor(hash)) - 1);
    };
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) p.insert(p.end(), {2.0 * i / columns, double(j) / rows, height(i, j)});
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, columns), j0 = std::max(j - 1, 0),
                      j1 = std::min(j + 1, rows);
            const double hx = (height(i1, j) - height(i0, j)) / ((i1 - i0) * 2.0 / columns);
            const double hy = (height(i, j1) - height(i, j0)) / ((j1 - j0) * 1.0 / rows);
            const double l = std::sqrt(hx * hx + hy * hy + 1.0);
            normals.insert(normals.end(), {-hx / l, -hy / l, 1.0 / l});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const auto a = std::uint32_t(j * (columns + 1) + i), b = a + 1, c = a + std::uint32_t(columns + 1), d = c + 1;
            f.insert(f.end(), {a, b, d, a, d, c});
        }
    test::BakeScene scene;
    const int mesh = scene.addShown(p, f);
    scene.setNormals(mesh, normals, f);
    return scene;
}

// Over every triangle of a convex sphere, the same sphere inside out, the
// well, the box on a plane and a rough height field: transfers with the
// table give exactly what transfers without it give. The table clears the
// probes of every triangle of the spheres (the inside-out one curves up,
// but not as steeply as the probes climb, and its far side lies beyond
// their length) and of the field. It clears none where a probe may run
// parallel to a triangle in reach, for there single-precision hit
// distances are not bounded: near the well's and the box's upright walls,
// and on the sphere with a cage of a third of its radius.
TEST(ProbeClearanceTest, TransfersAreUnchangedAndOpenTrianglesCleared) {
    struct Case {
        std::string what;
        std::shared_ptr<RayCasterEmbree> target, source;
        double D;
    };
    // The casters view the scenes' arrays.
    const test::Well well;
    const test::PlaneBox box;
    const test::BakeScene outer = sphere(1, false), outerSource = sphere(1.02, false);
    const test::BakeScene inner = sphere(1, true), innerSource = sphere(0.98, true);
    const test::BakeScene field = roughField(12, 1e-3, 0), fieldSource = roughField(30, 1e-3, 0.002);
    const Case cases[] = {
        {"sphere", outer.caster(), outerSource.caster(), 0.05},
        {"inside-out sphere", inner.caster(), innerSource.caster(), 0.05},
        {"sphere, a large cage", outer.caster(), outerSource.caster(), 0.35},
        {"well", well.target.caster(), well.source.caster(), 0.1},
        {"box on a plane", box.source.caster(), box.source.caster(), 0.3},
        {"rough field", field.caster(), fieldSource.caster(), 0.0224},
    };
    for (const Case& c : cases) {
        BakeContext context;
        context.target = c.target;
        context.source = c.source;
        ASSERT_TRUE(context.target && context.source) << c.what;
        context.maxCageDistance = c.D;
        context.probeOffset = c.D / 100;
        const RayCasterEmbree& target = *context.target;
        const ProbeClearance clearance(target, 2.01 * c.D);
        const auto triangles = std::uint32_t(target.triangleCount());
        const double near = 0.99 * c.D / 100;
        std::uint32_t cleared = 0, expected = 0;
        for (std::uint32_t t = 0; t < triangles; ++t) {
            const V3 n = interpolateNormal(target, t, 1.0 / 3, 1.0 / 3);
            const V3 w = interpolateWorldPoint(target, t, 1.0 / 3, 1.0 / 3);
            const Bundle probes{{w[0] + 1e-5 * c.D * n[0], w[1] + 1e-5 * c.D * n[1], w[2] + 1e-5 * c.D * n[2]}, n,
                                0.5, 2 * c.D};
            const bool open = shownClear(clearance, t, probes, near);
            cleared += open;
            if (open) {
                EXPECT_LT(nearestHit(target, t, probes), near) << c.what << " triangle " << t;
            }
            if (c.what == "sphere" || c.what == "inside-out sphere" || c.what == "rough field") expected += 1;
            for (const auto& [w0, w1] : {std::pair{1.0 / 3, 1.0 / 3}, {0.8, 0.1}, {0.02, 0.03}}) {
                TexelSample with, without;
                with.targetTriangle = without.targetTriangle = t;
                with.w0 = without.w0 = w0;
                with.w1 = without.w1 = w1;
                double cageWith = 0, cageWithout = 0;
                const TransferOutcome a = castTransferRay(context, with, cageWith, &clearance);
                const TransferOutcome b = castTransferRay(context, without, cageWithout);
                ASSERT_EQ(int(a), int(b)) << c.what << " triangle " << t;
                EXPECT_EQ(cageWith, cageWithout) << c.what << " triangle " << t;
                EXPECT_EQ(with.signedDistance, without.signedDistance) << c.what << " triangle " << t;
                EXPECT_EQ(with.sourceTriangle, without.sourceTriangle) << c.what << " triangle " << t;
                EXPECT_EQ(with.sourceW0, without.sourceW0) << c.what << " triangle " << t;
            }
        }
        EXPECT_EQ(cleared, expected) << c.what;
    }
}

} // namespace
} // namespace tsn
