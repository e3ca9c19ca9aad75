/*
 * Compares committed scenes with compareDepthAndSilhouettes and checks the metrics it fills in.
 * The first test uses two spheres whose sizes differ by one percent, so the measured change can be
 * held against closed-form values. The second covers scenes that hit no pixel, empty scenes and
 * inputs that must return code 1. Scenes are committed under ids, passed by pointer to the id.
 */
#include "raycast/SilhouetteComparison.h"

#include "RaycastTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsn {
namespace {

using namespace test;

ViewSphereParams views(std::uint32_t azimuth, std::uint32_t elevation, std::uint32_t size) {
    ViewSphereParams p;
    p.azimuthSteps = azimuth;
    p.elevationSteps = elevation;
    p.imageWidth = size;
    p.imageHeight = size;
    return p;
}

// Twice as many segments as rings go around the sphere. The returned id belongs to the caller, who
// hands it to releaseScene.
std::uint32_t sphereScene(double radius, int rings) {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    const double centre[3] = {0, 0, 0};
    sphereArrays(radius, centre, rings, 2 * rings, positions, indices);
    return commitArrays(positions, indices);
}

TEST(SilhouetteComparisonTest, SphereAgainstAScaledCopy) {
    const std::uint32_t small = sphereScene(1.0, 96);
    const std::uint32_t large = sphereScene(1.01, 96);

    SilhouetteMetrics same;
    // Both arguments name one scene, so the two renderings agree bit for bit and the zeros below
    // are checked without a tolerance.
    ASSERT_EQ(compareDepthAndSilhouettes(&small, &small, views(4, 2, 64), same, nullptr).code(), 0);
    EXPECT_EQ(same.meanChangedPixels, 0.0);
    EXPECT_EQ(same.maxChangedPixels, 0u);
    EXPECT_EQ(same.meanSilhouetteChange, 0.0);
    EXPECT_EQ(same.maxSilhouetteChange, 0.0);
    EXPECT_EQ(same.meanDepthError, 0.0);
    EXPECT_EQ(same.maxDepthError, 0.0);

    SilhouetteMetrics m;
    ASSERT_EQ(compareDepthAndSilhouettes(&small, &large, views(8, 4, 400), m, nullptr).code(), 0);
    // The perspective area ratio of the two outlines is 2.16 %.
    EXPECT_GE(m.meanSilhouetteChange, 0.018);
    // The band from 1.8 % to 2.4 % leaves room for outlines that are counted in whole pixels.
    EXPECT_LE(m.meanSilhouetteChange, 0.024);
    EXPECT_GE(m.maxSilhouetteChange, m.meanSilhouetteChange);
    // The orthographic mean depth error over the smaller disc.
    const double r1 = 1.0, r2 = 1.01;
    // The gap between the two front surfaces, integrated over the disc of radius r1 and divided by
    // its area. With 1.0 and 1.01 this is 2/3 * (1.030301 - 0.00285 - 1), about 0.0183.
    const double expected = 2.0 / 3.0 * (r2 * r2 * r2 - std::pow(r2 * r2 - r1 * r1, 1.5) - r1 * r1 * r1) / (r1 * r1);
    EXPECT_NEAR(m.meanDepthError, expected, 0.15 * expected);
    EXPECT_GT(m.maxDepthError, m.meanDepthError);
    EXPECT_GE(double(m.maxChangedPixels), m.meanChangedPixels);

    // A record that was not zeroed keeps its maxima.
    SilhouetteMetrics carried;
    // Both starting values lie far above what these views can produce: a 32 x 32 image has 1024
    // pixels, against 2^30 here.
    carried.maxDepthError = 5.0;
    carried.maxChangedPixels = 1u << 30;
    ASSERT_EQ(compareDepthAndSilhouettes(&small, &large, views(2, 1, 32), carried, nullptr).code(), 0);
    EXPECT_EQ(carried.maxDepthError, 5.0);
    EXPECT_EQ(carried.maxChangedPixels, 1u << 30);
    releaseScene(small);
    releaseScene(large);
}

TEST(SilhouetteComparisonTest, UncoveredViewsAndBadInputs) {
    const std::uint32_t sphere = sphereScene(1.0, 12);
    // One degenerate triangle covers no pixel: every view changes fully.
    const std::uint32_t degenerate = commitArrays({0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2});
    SilhouetteMetrics m;
    ASSERT_EQ(compareDepthAndSilhouettes(&degenerate, &sphere, views(4, 2, 32), m, nullptr).code(), 0);
    EXPECT_EQ(m.meanSilhouetteChange, 1.0);
    EXPECT_EQ(m.maxSilhouetteChange, 1.0);
    EXPECT_EQ(m.meanDepthError, 0.0);

    // Empty scenes: cameras by the other box; both empty add nothing.
    const std::uint32_t empty = commitArrays({}, {});
    SilhouetteMetrics vanished;
    ASSERT_EQ(compareDepthAndSilhouettes(&sphere, &empty, views(4, 2, 32), vanished, nullptr).code(), 0);
    EXPECT_EQ(vanished.meanSilhouetteChange, 1.0);
    SilhouetteMetrics nothing;
    ASSERT_EQ(compareDepthAndSilhouettes(&empty, &empty, views(4, 2, 32), nothing, nullptr).code(), 0);
    EXPECT_EQ(nothing.meanChangedPixels, 0.0);
    EXPECT_EQ(nothing.meanSilhouetteChange, 0.0);
    // No pixel is covered here, so a mean taken over covered pixels has a count of zero and must
    // not turn into NaN.
    EXPECT_TRUE(std::isfinite(nothing.meanDepthError));

    const std::uint32_t unknown = newSceneId() + 1000;
    const std::uint32_t uncommitted = newSceneId();
    struct Case {
        const std::uint32_t* first;
        const std::uint32_t* second;
        std::uint32_t size;
    };
    // Each case spoils one input: a zero image size, an unknown id on either side, an id without a
    // committed scene, and a null pointer.
    for (const Case& c : {Case{&sphere, &sphere, 0}, Case{&unknown, &sphere, 8}, Case{&sphere, &unknown, 8},
                          Case{&uncommitted, &sphere, 8}, Case{&sphere, nullptr, 8}}) {
        SilhouetteMetrics bad;
        EXPECT_EQ(compareDepthAndSilhouettes(c.first, c.second, views(2, 1, c.size), bad, nullptr).code(), 1);
    }
    releaseScene(sphere);
    releaseScene(degenerate);
}

} // namespace
} // namespace tsn
