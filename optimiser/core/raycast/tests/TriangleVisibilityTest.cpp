/*
 * Checks computeTriangleVisibility, which gives each triangle of a committed scene a number that
 * is zero when the triangle is hidden. The tests run it with rendered views, where the number is a
 * pixel count, and without them, where a visible triangle gets 1. Scenes with known hidden parts,
 * a single open triangle and a room with a window supply the expected answers. Further tests cover
 * refused inputs, spreading to neighbours, equal results for different thread counts, and progress
 * reports.
 */
#include "raycast/TriangleVisibility.h"

#include "RaycastTestScenes.h"
#include "geometry/Halfedges.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <stdexcept>

namespace tsn {
namespace {

using namespace test;

// Keeps the percentages in the order of the calls. The vector has no lock, so this relies on
// update being called by one thread at a time.
struct VisibilityRecordingProgress : CommonProgressUpdate {
    std::vector<double> values;
    void update(const char*, double percent) override { values.push_back(percent); }
};

// Throws on the first report, to show that an exception leaves computeTriangleVisibility instead
// of being swallowed.
struct VisibilityThrowingProgress : CommonProgressUpdate {
    void update(const char*, double) override { throw std::runtime_error("stop"); }
};

std::vector<std::uint32_t> toVector(const UIntVector& v) { return std::vector<std::uint32_t>(v.data(), v.data() + v.size()); }

ViewSphereParams params(std::uint32_t azimuth, std::uint32_t elevation, std::uint32_t size, bool diffuse,
                        bool useViews = true) {
    ViewSphereParams p;
    p.azimuthSteps = azimuth;
    p.elevationSteps = elevation;
    p.imageWidth = size;
    p.imageHeight = size;
    p.diffuse = diffuse;
    p.useViews = useViews;
    return p;
}

// A closed outer box, a smaller closed box inside it and a sphere inside
// that. Returns the number of outer triangles (they come first).
std::size_t nestedBoxes(std::vector<double>& positions, std::vector<std::uint32_t>& indices) {
    std::vector<double> p;
    std::vector<std::uint32_t> i;
    const double outerLo[3] = {-2, -2, -2}, outerHi[3] = {2, 2, 2};
    boxArrays(outerLo, outerHi, p, i);
    appendArrays(positions, indices, p, i);
    // Taken before the inner shapes are appended, so it equals the number of outer triangles only
    // if the arrays were empty on entry.
    const std::size_t outer = indices.size() / 3;
    const double innerLo[3] = {-1, -1, -1}, innerHi[3] = {1, 1, 1};
    boxArrays(innerLo, innerHi, p, i);
    appendArrays(positions, indices, p, i);
    const double centre[3] = {0, 0, 0};
    sphereArrays(0.5, centre, 8, 12, p, i);
    appendArrays(positions, indices, p, i);
    return outer;
}

// A closed room (faces as 4 x 4 grids) with a window in its +z wall and a
// sphere inside, so that some sphere triangles are seen and their
// neighbours are not.
void roomWindow(std::vector<double>& positions, std::vector<std::uint32_t>& indices) {
    const double lo[3] = {-2, -2, -2}, hi[3] = {2, 2, 2};
    for (int axis = 0; axis < 3; ++axis) {
        for (double side : {-1.0, 1.0}) {
            const bool window = axis == 2 && side > 0;
            // The predicate singles out one of the wall's 16 cells as the window; for the other
            // five walls it is false throughout.
            boxFaceGrid(axis, side, lo, hi, 4, [&](int i, int j) { return window && i == 1 && j == 1; }, positions,
                        indices);
        }
    }
    std::vector<double> p;
    std::vector<std::uint32_t> i;
    const double centre[3] = {0.3, 0.3, -0.5};
    sphereArrays(0.6, centre, 10, 16, p, i);
    appendArrays(positions, indices, p, i);
}

TEST(TriangleVisibilityTest, RefusesBadScenesAndSizes) {
    const std::uint32_t good = commitArrays({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    const std::uint32_t empty = newSceneId();
    const std::uint32_t uncommitted = newSceneId();
    // This scene exists but was never committed, whereas the id in empty has no scene behind it.
    createScene(uncommitted, 3, 1);
    const std::uint32_t unknown = newSceneId() + 1000;
    // A commit that ran out of memory leaves the scene uncommitted.
    const std::uint32_t refused = newSceneId();
    {
        UIntVector i;
        DoubleVector p;
        for (int t = 0; t < 4000; ++t) {
            // Triangle t has the corners (c, c, c), (1, c, c) and (c, 1, c) with c = 0.001 * t.
            // There are 4000 of them so that the build has to ask for memory.
            for (int k = 0; k < 9; ++k) p.push_back(k == 3 || k == 7 ? 1.0 : 0.001 * t);
            for (int k = 0; k < 3; ++k) i.push_back(std::uint32_t(3 * t + k));
        }
        const RTCDevice device = getSceneData(good)->device;
        // Embree calls the monitor before it allocates, with a positive byte count, and treats
        // false as out of memory. Frees come with a negative count and pass. The device is reached
        // through the good scene, so this relies on both scenes sharing one device.
        rtcSetDeviceMemoryMonitorFunction(device, [](void*, ssize_t bytes, bool) { return bytes <= 0; }, nullptr);
        EXPECT_EQ(buildSceneFromArrays(i, p, refused).code(), 1);
        // Taken off again at once, because the commits further down use the device too.
        rtcSetDeviceMemoryMonitorFunction(device, nullptr, nullptr);
    }
    struct Case {
        const std::uint32_t* handle;
        std::uint32_t width, height;
    };
    for (const Case& c : {Case{nullptr, 8, 8}, Case{&unknown, 8, 8}, Case{&empty, 8, 8}, Case{&uncommitted, 8, 8}, Case{&refused, 8, 8},
                          Case{&good, 0, 8}, Case{&good, 8, 0}}) {
        // Filled with a value that would show up if a refused call cleared, resized or wrote the
        // result.
        UIntVector result(3, 9u);
        ViewSphereParams p = params(4, 2, 8, false);
        p.imageWidth = c.width;
        p.imageHeight = c.height;
        EXPECT_EQ(computeTriangleVisibility(c.handle, p, result, nullptr).code(), 1);
        EXPECT_EQ(toVector(result), (std::vector<std::uint32_t>{9, 9, 9})) << "the result is untouched";
    }
    releaseScene(good);
    releaseScene(uncommitted);

    // A scene without triangles succeeds with an empty result.
    const std::uint32_t none = commitArrays({}, {});
    UIntVector result(2, 5u);
    EXPECT_EQ(computeTriangleVisibility(&none, params(4, 2, 8, true), result, nullptr).code(), 0);
    EXPECT_EQ(result.size(), 0u);
    EXPECT_EQ(countNonZero(result), 0u);
}

TEST(TriangleVisibilityTest, NestedBoxesHideEverythingInside) {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    const std::size_t outer = nestedBoxes(positions, indices);
    const std::uint32_t id = commitArrays(positions, indices);
    // The three settings are views alone, views with diffusion, and no views at all.
    for (const ViewSphereParams& p : {params(16, 8, 48, false), params(8, 4, 32, true), params(8, 4, 32, false, false)}) {
        UIntVector result;
        ASSERT_EQ(computeTriangleVisibility(&id, p, result, nullptr).code(), 0);
        ASSERT_EQ(result.size(), indices.size() / 3);
        for (std::size_t t = 0; t < result.size(); ++t) {
            // nestedBoxes puts the outer triangles first, so the index alone tells which answer is
            // due. The inner shapes share no edge with the outer box, so diffusion must not reach
            // them either.
            if (t < outer) {
                EXPECT_NE(result[t], 0u) << "outer triangle " << t;
                if (!p.useViews) {
                    EXPECT_EQ(result[t], 1u);
                }
            } else {
                EXPECT_EQ(result[t], 0u) << "inner triangle " << t;
            }
        }
        EXPECT_EQ(countNonZero(result), outer);
    }
    releaseScene(id);
}

TEST(TriangleVisibilityTest, OpenTriangleCountsItsPixels) {
    const std::uint32_t id = commitArrays({0, 0, 0, 1, 0, 0, 0, 1, 0.2}, {0, 1, 2});
    const ViewSphereParams p = params(8, 4, 32, false);
    UIntVector result;
    ASSERT_EQ(computeTriangleVisibility(&id, p, result, nullptr).code(), 0);
    // The same views rendered here give the same count.
    const auto scene = getSceneData(id);
    // Minimum corner first, then maximum corner, as viewSphereCameras takes the box.
    const double box[6] = {scene->boundsMin[0], scene->boundsMin[1], scene->boundsMin[2],
                           scene->boundsMax[0], scene->boundsMax[1], scene->boundsMax[2]};
    std::vector<RayCamera> cameras;
    viewSphereCameras(p, box, cameras);
    // 8 azimuth steps times 4 elevation steps.
    ASSERT_EQ(cameras.size(), 32u);
    std::uint32_t pixels = 0;
    HitImage image;
    // Must match the image size in p, or the counts could not agree.
    image.width = image.height = 32;
    for (const RayCamera& camera : cameras) {
        ASSERT_EQ(renderHitImage(*scene, camera, image, nullptr).code(), 0);
        // The scene holds a single triangle, so each hit pixel in the mask belongs to triangle 0.
        pixels += std::uint32_t(std::count(image.mask.begin(), image.mask.end(), 1));
    }
    // More than one pixel is needed to tell a pixel count from the plain 1 that the mode without
    // views gives.
    EXPECT_GT(pixels, 1u);
    EXPECT_EQ(result[0], pixels);

    UIntVector rays;
    ASSERT_EQ(computeTriangleVisibility(&id, params(8, 4, 32, false, false), rays, nullptr).code(), 0);
    EXPECT_EQ(rays[0], 1u);
    releaseScene(id);
}

TEST(TriangleVisibilityTest, DiffusionSpreadsToNeighboursAndResultsAreReproducible) {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    roomWindow(positions, indices);
    const std::uint32_t id = commitArrays(positions, indices);
    const auto scene = getSceneData(id);
    std::vector<std::uint32_t> opposite;
    // Entry 3 * t + k holds the halfedge across edge k of triangle t, or kNoIndex at a border such
    // as the window's rim.
    computeOppositeHalfedges(scene->indices, indices.size(), positions.size() / 3, opposite, nullptr);

    UIntVector off, on;
    ASSERT_EQ(computeTriangleVisibility(&id, params(16, 8, 48, false), off, nullptr).code(), 0);
    ASSERT_EQ(computeTriangleVisibility(&id, params(16, 8, 48, true), on, nullptr).code(), 0);
    // Counts triangles that are visible with diffusion alone. If it stayed zero, the neighbour
    // checks would prove nothing about spreading.
    std::size_t spreadTo = 0;
    for (std::size_t t = 0; t < off.size(); ++t) {
        if (off[t]) {
            EXPECT_NE(on[t], 0u) << t;
        }
        if (!off[t] && on[t]) ++spreadTo;
        // A triangle seen in the views (a pixel count above 1) makes every
        // edge neighbour visible.
        if (off[t] <= 1) continue;
        for (int k = 0; k < 3; ++k) {
            // Dividing a halfedge index by 3 gives its triangle: halfedge 14 belongs to triangle
            // 4.
            const std::uint32_t o = opposite[3 * t + std::size_t(k)];
            if (o != kNoIndex) {
                EXPECT_NE(on[o / 3], 0u) << "neighbour of seen triangle " << t;
            }
        }
    }
    EXPECT_GT(spreadTo, 0u) << "some hidden sphere triangle borders a seen one";
    EXPECT_LT(countNonZero(off), off.size()) << "the sphere's far side stays hidden";

    // The same result in a second run and with one thread against eight
    // (smaller views keep this short under the sanitizers).
    const int threads = omp_get_max_threads();
    std::vector<std::uint32_t> reference;
    // The first run fills the reference, the second repeats it with the same thread count, and the
    // third must match it with a single thread.
    for (int count : {8, 8, 1}) {
        omp_set_num_threads(count);
        UIntVector again;
        ASSERT_EQ(computeTriangleVisibility(&id, params(8, 4, 32, true), again, nullptr).code(), 0);
        if (reference.empty()) reference = toVector(again);
        EXPECT_EQ(toVector(again), reference) << count << " threads";
    }
    // The setting outlives this test, so later ones would otherwise run with one thread.
    omp_set_num_threads(threads);
    releaseScene(id);
}

TEST(TriangleVisibilityTest, ProgressRangesAndAThrowingProgress) {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    nestedBoxes(positions, indices);
    const std::uint32_t id = commitArrays(positions, indices);
    for (bool useViews : {true, false}) {
        VisibilityRecordingProgress progress;
        UIntVector result;
        ASSERT_EQ(computeTriangleVisibility(&id, params(4, 2, 16, false, useViews), result, &progress).code(), 0);
        // 4 azimuth steps times 2 elevation steps make 8 views, each reporting once. Without views
        // there are no such reports.
        const std::size_t views = useViews ? 8 : 0;
        // Strictly greater, because the phase after the views has to report at least once as well.
        ASSERT_GT(progress.values.size(), views);
        for (std::size_t i = 0; i < progress.values.size(); ++i) {
            const double v = progress.values[i];
            if (i < views) {
                // The views share the first half of the range evenly: the first report is 6.25,
                // the eighth 50.
                EXPECT_DOUBLE_EQ(v, 50.0 * double(i + 1) / 8.0);
            } else {
                EXPECT_GE(v, useViews ? 50.0 : 0.0);
                EXPECT_LE(v, 100.0);
            }
        }
    }
    VisibilityThrowingProgress throwing;
    UIntVector result;
    // With views the exception comes from the first view's report; the call below has no views, so
    // there it comes from the other phase.
    EXPECT_THROW(computeTriangleVisibility(&id, params(4, 2, 16, false), result, &throwing), std::runtime_error);
    EXPECT_THROW(computeTriangleVisibility(&id, params(4, 2, 16, false, false), result, &throwing), std::runtime_error);
    releaseScene(id);
}

} // namespace
} // namespace tsn
