#include "bake/TransferRay.h"

#include "BakeTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsn {
namespace {

constexpr double D = 1.0;

// A facing-up plate target at z = 0 (plus whatever else the case adds to
// the target) and source plates at the given heights, all facing up.
struct TransferScene {
    test::BakeScene target;
    test::BakeScene source;
    BakeContext context;

    void build() {
        context.target = target.caster();
        context.source = source.caster();
        context.maxCageDistance = D;
        context.probeOffset = D / 100;
    }
    TransferOutcome cast(TexelSample& sample, double& cage) {
        sample.targetTriangle = 0;
        sample.w0 = 0.5;
        sample.w1 = 0.25;
        return castTransferRay(context, sample, cage);
    }
};

TEST(TransferRayTest, OutcomesAndSignedDistances) {
    struct Case {
        const char* what;
        std::vector<double> sourceHeights;
        std::vector<double> foldHeights; // extra facing-down target plates
        double givenCage;
        TransferOutcome outcome;
        double distance;
        double cageAfter;
    };
    const Case cases[] = {
        {"source above", {0.1}, {}, 0, TransferOutcome::Outward, 0.1, 0},
        {"source below only", {-0.2}, {}, 0, TransferOutcome::Inward, -0.2, 0},
        {"two layers walked to the outer", {0.1, 0.3}, {}, 0, TransferOutcome::Outward, 0.3, 0},
        {"nothing within the cage length", {1.5, -1.5}, {}, 0, TransferOutcome::Miss, 0, 0},
        // The fold at 0.4 shortens the cage to 0.2: the source at 0.3 is
        // beyond it but still wins as the outward candidate.
        {"fold shortens the cage", {0.3}, {0.4}, 0, TransferOutcome::OutwardShortened, 0.3, 0.2},
        {"fold, nearer inward hit", {0.3, -0.1}, {0.4}, 0, TransferOutcome::Inward, -0.1, 0.2},
        {"fold, walk inside the short cage", {0.05, 0.15, 0.3}, {0.4}, 0, TransferOutcome::OutwardShortened, 0.15,
         0.2},
        // A given cage casts no probe: the fold does not shorten it.
        {"given cage", {0.1, 0.3}, {0.4}, 0.5 * D, TransferOutcome::Outward, 0.3, 0.5},
        {"given cage, candidate beyond it", {0.7, -0.8}, {}, 0.5 * D, TransferOutcome::Outward, 0.7, 0.5},
        {"given cage, nearer inward", {0.7, -0.6}, {}, 0.5 * D, TransferOutcome::Inward, -0.6, 0.5},
        // The walk reaches a layer just inside the cage and stops short of
        // one just beyond it.
        {"walk to a layer just inside the cage", {0.1, 0.49999}, {}, 0.5 * D, TransferOutcome::Outward, 0.49999, 0.5},
        {"walk stops before a layer just beyond", {0.1, 0.50001}, {}, 0.5 * D, TransferOutcome::Outward, 0.1, 0.5},
        // A fold nearer than D / 100 keeps the full cage.
        {"near fold keeps D", {0.3}, {0.005}, 0, TransferOutcome::Outward, 0.3, 0},
    };
    for (const Case& c : cases) {
        TransferScene scene;
        test::addPlate(scene.target, 0, true);
        for (double z : c.foldHeights) test::addPlate(scene.target, z, false);
        for (double z : c.sourceHeights) test::addPlate(scene.source, z, true);
        scene.build();
        ASSERT_TRUE(scene.context.target && scene.context.source) << c.what;

        TexelSample sample;
        double cage = c.givenCage;
        const TransferOutcome outcome = scene.cast(sample, cage);
        EXPECT_EQ(int(outcome), int(c.outcome)) << c.what;
        EXPECT_NEAR(cage, c.cageAfter, 1e-6) << c.what;
        if (c.outcome == TransferOutcome::Miss) {
            EXPECT_EQ(sample.sourceTriangle, 0xFFFFFFFFu) << c.what;
            EXPECT_EQ(sample.minDistance, 1.7976931348623157e308) << c.what;
            continue;
        }
        EXPECT_NEAR(sample.signedDistance, c.distance, 1e-5) << c.what;
        EXPECT_EQ(sample.minDistance, sample.signedDistance) << c.what;
        EXPECT_EQ(sample.maxDistance, sample.signedDistance) << c.what;
        EXPECT_NEAR(sample.hitPoint[0], 0, 1e-5) << c.what;
        EXPECT_NEAR(sample.hitPoint[1], 0, 1e-5) << c.what;
        EXPECT_NEAR(sample.hitPoint[2], c.distance, 1e-5) << c.what;
        ASSERT_LT(sample.sourceTriangle, c.sourceHeights.size()) << c.what;
        // The plate's corner weights at (0, 0) are (0.5, 0.25, 0.25).
        EXPECT_NEAR(sample.sourceW0, 0.5, 1e-5) << c.what;
        EXPECT_NEAR(sample.sourceW1, 0.25, 1e-5) << c.what;
    }
}

TEST(TransferRayTest, InwardWinsATie) {
    // Given cage 0.5: the outward hit at 0.625 becomes the candidate, and the
    // inward hit at the same distance takes it.
    TransferScene scene;
    test::addPlate(scene.target, 0, true);
    test::addPlate(scene.source, 0.625, true);
    test::addPlate(scene.source, -0.625, true);
    scene.build();
    TexelSample sample;
    double cage = 0.5;
    EXPECT_EQ(int(scene.cast(sample, cage)), int(TransferOutcome::Inward));
    EXPECT_NEAR(sample.signedDistance, -0.625, 1e-6);
}

TEST(TransferRayTest, RangeAccumulatesOverSamples) {
    TransferScene scene;
    test::addPlate(scene.target, 0, true);
    test::addPlate(scene.source, 0.2, true);
    scene.build();
    TexelSample sample;
    sample.minDistance = -0.5;
    sample.maxDistance = 0.1;
    double cage = 0;
    ASSERT_EQ(int(scene.cast(sample, cage)), int(TransferOutcome::Outward));
    EXPECT_EQ(sample.minDistance, -0.5);
    EXPECT_NEAR(sample.maxDistance, 0.2, 1e-6);
}

TEST(TransferRayTest, SideProbesTiltAboutTheSmallestAxis) {
    // The target faces down (normal -z); a target wall in the plane y = -0.2
    // below it is met only by probes tilted in y, which the x axis gives
    // (N x x lies along y). The probe along normalise(N - T1) hits the wall
    // at distance sqrt(0.2^2 + 0.4^2), and the cage becomes half of it.
    TransferScene scene;
    test::addPlate(scene.target, 0, false);
    scene.target.addShown({-10, -0.2, -0.01, 10, -0.2, -0.01, -10, -0.2, -10}, {0, 1, 2});
    test::addPlate(scene.source, -0.3, false);
    scene.build();
    TexelSample sample;
    double cage = 0;
    const TransferOutcome outcome = scene.cast(sample, cage);
    EXPECT_EQ(int(outcome), int(TransferOutcome::OutwardShortened));
    EXPECT_NEAR(cage, 0.5 * std::sqrt(0.2 * 0.2 + 0.4 * 0.4), 1e-5);
    // The source beyond the shortened cage is still the outward candidate.
    EXPECT_NEAR(sample.signedDistance, 0.3, 1e-5);
    EXPECT_NEAR(sample.hitPoint[2], -0.3, 1e-5);
}

TEST(TransferRayTest, ASmallFoldOverTheSampleShortensBeyondAHundredthOfD) {
    // A small facing-down fold right over the sample, met by the self probe
    // only: from D / 100 on, less the probe origin's offset of D / 10^5, it
    // shortens the cage to half its distance; nearer, including within the
    // rounding margin just short of D / 100, it keeps D.
    struct Case {
        double height;
        TransferOutcome outcome;
        double cageAfter;
    };
    const Case cases[] = {
        {0.0098, TransferOutcome::Outward, 0},
        {0.00998, TransferOutcome::Outward, 0},
        {0.01001, TransferOutcome::OutwardShortened, 0.005005},
        {0.0102, TransferOutcome::OutwardShortened, 0.0051},
    };
    for (const Case& c : cases) {
        TransferScene scene;
        test::addPlate(scene.target, 0, true);
        const double z = c.height;
        scene.target.addShown({-0.001, -0.001, z, -0.001, 0.002, z, 0.002, -0.001, z}, {0, 1, 2});
        test::addPlate(scene.source, 0.3, true);
        scene.build();
        TexelSample sample;
        double cage = 0;
        EXPECT_EQ(int(scene.cast(sample, cage)), int(c.outcome)) << c.height;
        EXPECT_NEAR(cage, c.cageAfter, 1e-7) << c.height;
        EXPECT_NEAR(sample.signedDistance, 0.3, 1e-5) << c.height;
    }
}

TEST(TransferRayTest, ANearSelfHitLeavesTheSideProbesUncast) {
    // The side-probe scene with a small fold 0.005 below the sample, in the
    // self probe's way only: the self probe meets it nearer than D / 100,
    // which keeps the cage at D, and the side probes that would meet the
    // wall are not cast.
    TransferScene scene;
    test::addPlate(scene.target, 0, false);
    scene.target.addShown({-0.001, -0.001, -0.005, 0.002, -0.001, -0.005, -0.001, 0.002, -0.005}, {0, 1, 2});
    scene.target.addShown({-10, -0.2, -0.01, 10, -0.2, -0.01, -10, -0.2, -10}, {0, 1, 2});
    test::addPlate(scene.source, -0.3, false);
    scene.build();
    TexelSample sample;
    double cage = 0;
    EXPECT_EQ(int(scene.cast(sample, cage)), int(TransferOutcome::Outward));
    EXPECT_EQ(cage, 0.0);
    EXPECT_NEAR(sample.signedDistance, 0.3, 1e-5);
}

} // namespace
} // namespace tsn
