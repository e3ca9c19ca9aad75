#include "bake/ProbeClearance.h"
#include "bake/TransferRay.h"

#include "AnalyticScenes.h"
#include "BakeTestScenes.h"
#include "Icosphere.h"
#include "raycast/SurfaceInterpolation.h"

#include <gtest/gtest.h>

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

// The plate of addPlate at z = 0 is triangle 0; its point (0, 0, 0) lies
// well inside. Its coordinates reach 30, whose single-precision step is
// 2^-19: a ray must start some 3.5e-5 above it. Reach 2.01 as for probes of
// D = 1.
TEST(ProbeClearanceTest, RaysShownToMissOnAPlate) {
    struct Case {
        const char* what;
        std::vector<double> foldHeights; // facing-down plates added to the target
        CasterRay ray;
        bool miss;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"up from just above", {}, ray({0, 0, 1e-4}, {0, 0, 1}, 2), true},
        {"tilted up, as a side probe", {}, ray({0, 0, 1e-4}, {0.4472, 0, 0.8944}, 1), true},
        {"grazing along the plane", {}, ray({0, 0, 1e-4}, {1, 0, 0}, 1), true},
        {"from below", {}, ray({0, 0, -1e-4}, {0, 0, 1}, 2), false},
        {"within rounding of the plane", {}, ray({0, 0, 1e-9}, {0, 0, 1}, 2), false},
        {"above by a few single-precision steps", {}, ray({0, 0, 1e-5}, {0, 0, 1}, 2), false},
        {"descending", {}, ray({0, 0, 1e-4}, {1, 0, -0.01}, 1), false},
        {"longer than the reach", {}, ray({0, 0, 1e-4}, {0, 0, 1}, 1000), false},
        {"starting far from the triangle", {}, ray({0, 0, 100}, {0, 0, 1}, 1), false},
        {"a fold above within reach", {0.4}, ray({0, 0, 1e-4}, {0, 0, 1}, 2), false},
        {"a fold above beyond reach", {500}, ray({0, 0, 1e-4}, {0, 0, 1}, 2), true},
        {"never cast (not finite)", {}, ray({nan, 0, 1e-5}, {0, 0, 1}, 2), true},
    };
    for (const Case& c : cases) {
        test::BakeScene target;
        test::addPlate(target, 0, true);
        for (double z : c.foldHeights) test::addPlate(target, z, false);
        const auto caster = target.caster();
        ASSERT_TRUE(caster) << c.what;
        const ProbeClearance clearance(*caster, 2.01);
        EXPECT_EQ(clearance.allMiss(0, &c.ray, 1), c.miss) << c.what;
        RayHitInfo hit;
        if (c.miss) {
            EXPECT_FALSE(caster->intersectAny(c.ray, hit)) << c.what;
        }
        // One ray that cannot be shown clear spoils a list.
        const CasterRay both[2] = {c.ray, ray({0, 0, -1e-4}, {0, 0, 1}, 2)};
        EXPECT_FALSE(clearance.allMiss(0, both, 2)) << c.what;
    }
    test::BakeScene target;
    test::addPlate(target, 0, true);
    const auto caster = target.caster();
    const CasterRay up = ray({0, 0, 1e-4}, {0, 0, 1}, 2);
    EXPECT_FALSE(ProbeClearance(*caster, 2.01).allMiss(1, &up, 1)) << "no such triangle";
    EXPECT_FALSE(ProbeClearance(*caster, std::numeric_limits<double>::quiet_NaN()).allMiss(0, &up, 1));
    RayCasterEmbree empty;
    EXPECT_FALSE(ProbeClearance(empty, 2.01).allMiss(0, &up, 1)) << "no scene";
}

// Over every triangle of a convex sphere, the same sphere inside out, the
// well and the box on a plane: transfers with the table give exactly what
// transfers without it give, and the table clears the triangles whose
// surroundings lie below them (all of the sphere, the top around the well
// and the box's lid) and none of the others.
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
    const Case cases[] = {
        {"sphere", outer.caster(), outerSource.caster(), 0.35},
        {"inside-out sphere", inner.caster(), innerSource.caster(), 0.35},
        {"well", well.target.caster(), well.source.caster(), 0.1},
        {"box on a plane", box.source.caster(), box.source.caster(), 0.3},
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
        std::uint32_t cleared = 0, expected = 0;
        for (std::uint32_t t = 0; t < triangles; ++t) {
            const V3 n = interpolateNormal(target, t, 1.0 / 3, 1.0 / 3);
            const V3 w = interpolateWorldPoint(target, t, 1.0 / 3, 1.0 / 3);
            const CasterRay up = ray({w[0] + 1e-5 * c.D * n[0], w[1] + 1e-5 * c.D * n[1], w[2] + 1e-5 * c.D * n[2]},
                                     n, 2 * c.D);
            const bool open = clearance.allMiss(t, &up, 1);
            cleared += open;
            RayHitInfo hit;
            if (open) {
                EXPECT_FALSE(target.intersectAny(up, hit)) << c.what << " triangle " << t;
            }
            if (c.what == "sphere") expected += 1;
            if (c.what == "well") expected += w[2] == 0.0 && n[2] > 0.99;
            if (c.what == "box on a plane") expected += w[2] > 0.29 && n[2] > 0.99;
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
        if (c.what != "inside-out sphere") {
            EXPECT_GT(cleared, 0u) << c.what;
        }
    }
}

} // namespace
} // namespace tsn
