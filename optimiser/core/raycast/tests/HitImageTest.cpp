/*
 * Compares renderHitImage with a slow reference that tests each pixel's ray against the whole
 * triangle list in double precision, then checks its edge cases and the box and view helpers
 * beneath it. The scenes come from sphereAndBox through commitArrays, which returns an id;
 * getSceneData turns the id into the scene to render, and releaseScene ends its use. The reference
 * takes its rays from setupRayView, fed with the scene's own bounds, so both sides sample the same
 * points. Small precision differences are tolerated at silhouettes and triangle edges.
 */
#include "raycast/HitImage.h"

#include "RaycastTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tsn {
namespace {

using namespace test;

// Keeps the reported percentages in order, so a test can check the final value or that no report
// came at all.
struct RecordingProgress : CommonProgressUpdate {
    std::vector<double> values;
    void update(const char*, double percent) override { values.push_back(percent); }
};

// Throws from inside the render call, to show that the exception reaches the caller.
struct ThrowingProgress : CommonProgressUpdate {
    void update(const char*, double) override { throw std::runtime_error("stop"); }
};

// A sphere and a box beside it, about 1,000 triangles.
void sphereAndBox(std::vector<double>& positions, std::vector<std::uint32_t>& indices) {
    // p and i are scratch arrays that both shape builders refill from empty, so the sphere must be
    // appended before the box overwrites it. The sphere has 2 * 19 * 28 = 1064 triangles and the
    // box 12. appendArrays shifts the box's indices past the sphere's 21 * 28 = 588 vertices.
    std::vector<double> p;
    std::vector<std::uint32_t> i;
    const double centre[3] = {0, 0, 0};
    sphereArrays(1.0, centre, 20, 28, p, i);
    appendArrays(positions, indices, p, i);
    const double lo[3] = {1.2, -0.5, -0.5}, hi[3] = {2.0, 0.5, 0.3};
    boxArrays(lo, hi, p, i);
    appendArrays(positions, indices, p, i);
}

// Builds a camera at the given point that looks at the origin. The point must lie off the y axis:
// on it the direction is parallel to +y, nothing is left for the up vector, and the division by
// its length fails.
RayCamera lookAt(double x, double y, double z) {
    RayCamera camera;
    camera.position[0] = x;
    camera.position[1] = y;
    camera.position[2] = z;
    const double length = std::sqrt(x * x + y * y + z * z);
    camera.direction[0] = -x / length;
    camera.direction[1] = -y / length;
    camera.direction[2] = -z / length;
    // up: perpendicular to the direction, in the plane with +y.
    double up[3] = {0, 1, 0};
    // Removes from +y its part along the view direction and scales the rest to length 1. From (0,
    // 0, 5) that part is 0 and up stays (0, 1, 0).
    const double along = up[0] * camera.direction[0] + up[1] * camera.direction[1] + up[2] * camera.direction[2];
    double norm = 0;
    for (int k = 0; k < 3; ++k) {
        up[k] -= along * camera.direction[k];
        norm += up[k] * up[k];
    }
    for (int k = 0; k < 3; ++k) camera.up[k] = up[k] / std::sqrt(norm);
    camera.fieldOfView = 0.7;
    return camera;
}

// Double-precision ray-triangle test (Moller-Trumbore); distance or -1.
double hitDistance(const double o[3], const double d[3], const double* a, const double* b, const double* c,
                   double& edgeDistance) {
    double e1[3], e2[3], s[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = b[k] - a[k];
        e2[k] = c[k] - a[k];
        s[k] = o[k] - a[k];
    }
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A determinant near zero means the ray runs parallel to the triangle's plane or the triangle
    // has no area. edgeDistance stays unset on this path, so callers may read it only after a
    // positive result.
    if (std::fabs(det) < 1e-300) return -1;
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    // The smallest of the three barycentric weights: 1/3 at the centroid, 0 on an edge, negative
    // outside. Dividing by the signed determinant makes both windings count as hits.
    edgeDistance = std::min({u, v, 1 - u - v});
    if (u < 0 || v < 0 || u + v > 1 || t <= 0) return -1;
    return t;
}

TEST(HitImageTest, AgreesWithBruteForceRays) {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    sphereAndBox(positions, indices);
    const std::uint32_t id = commitArrays(positions, indices);
    const auto scene = getSceneData(id);
    const RayCamera camera = lookAt(1.0, 1.5, 4.0);
    // The sphere spans -1 to 1 on each axis and the box extends x to 2, so the bounds measure 3 x
    // 2 x 2.
    const double diagonal = std::sqrt(3.0 * 3.0 + 2.0 * 2.0 + 2.0 * 2.0);

    // The second size is odd in both directions and not square, which exercises the aspect ratio
    // and row lengths that are no power of two.
    for (const auto& [width, height] : {std::pair<int, int>{128, 128}, std::pair<int, int>{61, 43}}) {
        HitImage image;
        image.width = std::uint64_t(width);
        image.height = std::uint64_t(height);
        image.wantDepth = true;
        RecordingProgress progress;
        ASSERT_EQ(renderHitImage(*scene, camera, image, &progress).code(), 0);
        ASSERT_FALSE(progress.values.empty());
        EXPECT_EQ(progress.values.back(), 100.0);

        RayView view;
        const double box[6] = {scene->boundsMin[0], scene->boundsMin[1], scene->boundsMin[2],
                               scene->boundsMax[0], scene->boundsMax[1], scene->boundsMax[2]};
        setupRayView(view, camera, image.width, image.height, box);
        int maskDisagreements = 0, hits = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Samples lie at the pixel's lower corner, not its centre: at width 128, x = 0
                // gives -halfWidth and x = 64 gives 0. Since y grows along view.up, row 0 is the
                // bottom of the view.
                const double sx = double(x) / width * 2 * view.halfWidth - view.halfWidth;
                const double sy = double(y) / height * 2 * view.halfHeight - view.halfHeight;
                double d[3], length = 0;
                for (int k = 0; k < 3; ++k) {
                    d[k] = view.forward[k] * view.nearDistance + view.right[k] * sx + view.up[k] * sy;
                    length += d[k] * d[k];
                }
                // With a unit direction, the t from hitDistance is a distance in scene units and
                // can be compared with the depth buffer.
                for (double& c : d) c /= std::sqrt(length);
                double best = std::numeric_limits<double>::infinity(), bestEdge = 1;
                std::uint32_t bestTriangle = 0;
                for (std::size_t t = 0; t < indices.size() / 3; ++t) {
                    double edge;
                    const double distance = hitDistance(camera.position, d, &positions[3 * indices[3 * t]],
                                                        &positions[3 * indices[3 * t + 1]],
                                                        &positions[3 * indices[3 * t + 2]], edge);
                    if (distance > 0 && distance < best) {
                        best = distance;
                        bestTriangle = std::uint32_t(t);
                        bestEdge = edge;
                    }
                }
                const std::size_t pixel = std::size_t(x + width * y);
                const bool reference = std::isfinite(best);
                // At a silhouette the renderer and the reference may round to different sides, so
                // a mismatch is counted here and limited after the loop: 16 pixels at 128 x 128, 2
                // at 61 x 43.
                if (reference != bool(image.mask[pixel])) {
                    ++maskDisagreements;
                    continue;
                }
                if (!reference) {
                    EXPECT_EQ(image.depth[pixel], -1.0f);
                    continue;
                }
                ++hits;
                // Close to a shared edge either neighbour is a fair answer, so the triangle index
                // is compared only away from edges. The depth is compared in both cases.
                if (bestEdge > 1e-5) {
                    EXPECT_EQ(image.triangles[pixel], bestTriangle) << x << " " << y;
                }
                EXPECT_NEAR(image.depth[pixel], best, 1e-5 * diagonal) << x << " " << y;
            }
        }
        EXPECT_LE(maskDisagreements, int(0.001 * width * height)) << width << " x " << height;
        // Keeps the comparison from passing on a view that is almost empty.
        EXPECT_GT(hits, width * height / 10);
    }
    releaseScene(id);
}

TEST(HitImageTest, CameraInsideTheBoxClearsAReusedImage) {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    sphereAndBox(positions, indices);
    const std::uint32_t id = commitArrays(positions, indices);
    const auto scene = getSceneData(id);
    HitImage image;
    image.width = 32;
    image.height = 32;
    image.wantDepth = true;
    ASSERT_EQ(renderHitImage(*scene, lookAt(0, 0, 5), image, nullptr).code(), 0);
    // The image must hold hits before the next call, or the check that they are cleared would
    // prove nothing.
    ASSERT_GT(std::count(image.mask.begin(), image.mask.end(), 1), 0);

    RecordingProgress progress;
    // At z = 0.5 the camera is inside the scene's bounds. The call still returns code 0, but marks
    // each pixel as missed and reports no progress.
    EXPECT_EQ(renderHitImage(*scene, lookAt(0, 0, 0.5), image, &progress).code(), 0);
    EXPECT_EQ(std::count(image.mask.begin(), image.mask.end(), 0), 32 * 32);
    EXPECT_EQ(std::count(image.depth.begin(), image.depth.end(), -1.0f), 32 * 32);
    EXPECT_TRUE(progress.values.empty());

    // Without depth wanted, the depth buffer is neither resized nor written.
    HitImage noDepth;
    noDepth.width = 16;
    noDepth.height = 8;
    // One recognisable value in a buffer of the wrong size shows up either a resize or a write.
    noDepth.depth = {7.0f};
    ASSERT_EQ(renderHitImage(*scene, lookAt(0, 0, 5), noDepth, nullptr).code(), 0);
    EXPECT_EQ(noDepth.depth, std::vector<float>{7.0f});
    EXPECT_EQ(noDepth.mask.size(), 16u * 8u);

    // An uncommitted scene answers with code 1 and cleared buffers; a
    // throwing progress object ends the call with its exception.
    EmbreeData empty;
    EXPECT_EQ(renderHitImage(empty, lookAt(0, 0, 5), image, nullptr).code(), 1);
    EXPECT_EQ(std::count(image.mask.begin(), image.mask.end(), 0), 32 * 32);
    ThrowingProgress throwing;
    EXPECT_THROW(renderHitImage(*scene, lookAt(0, 0, 5), image, &throwing), std::runtime_error);
    releaseScene(id);
}

TEST(HitImageTest, BoxTransforms) {
    const double box[6] = {-1, -2, -3, 1, 2, 3};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double out[6];
    transformBoundingBox(box, identity, out);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], box[k]);
    // w = z + 4: the corners at z = -3 are divided by 1, those at z = 3 by 7.
    const double perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 4};
    // Points are row vectors, with w taken from elements 3, 7, 11 and 15. The corners at z = -3
    // have w = 1 and set the x and y limits; those at z = 3 shrink to a seventh, which gives the
    // upper z limit 3/7.
    transformBoundingBox(box, perspective, out);
    EXPECT_DOUBLE_EQ(out[0], -1.0);
    EXPECT_DOUBLE_EQ(out[4], 2.0);
    EXPECT_DOUBLE_EQ(out[2], -3.0);
    EXPECT_DOUBLE_EQ(out[5], 3.0 / 7.0);

    RayCamera camera = lookAt(0, 0, 10);
    RayView view;
    setupRayView(view, camera, 200, 100, box);
    // The camera at z = 10 is 7 from the box's nearest face at z = 3. fieldOfView is the full
    // vertical angle, hence tan(0.7 / 2), and 200 x 100 pixels make the half width twice the half
    // height.
    EXPECT_DOUBLE_EQ(view.nearDistance, 7.0);
    EXPECT_DOUBLE_EQ(view.halfHeight, 7.0 * std::tan(0.35));
    EXPECT_DOUBLE_EQ(view.halfWidth, 2.0 * view.halfHeight);
    EXPECT_DOUBLE_EQ(view.right[0], 1.0); // forward (0, 0, -1) x up (0, 1, 0)
}

} // namespace
} // namespace tsn
