/*
 * Casts one ray per pixel from a camera into an Embree scene and records whether it hit, which
 * triangle and, on request, how far away. renderHitImage sizes the buffers, lets setupRayView
 * derive the camera frame and view window from the scene's bounding box, then traces the image in
 * tiles of 4 by 4 pixels, each a packet of 16 rays. Tiles run in parallel and write separate
 * pixels, so only the progress count, the stop flag and a caught exception need guarding between
 * threads. The scene must be committed beforehand.
 */
#include "raycast/HitImage.h"

#include "raycast/Matrix4.h"
#include "raycast/RayCasterEmbree.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace tsn {
namespace {

// Leaves triangles untouched: an entry there has meaning only where the mask is set.
void clearHits(HitImage& image) {
    std::fill(image.mask.begin(), image.mask.end(), std::uint8_t(0));
    if (image.wantDepth) std::fill(image.depth.begin(), image.depth.end(), -1.0f);
}

} // namespace

// Boxes hold three minima, then three maxima. Out is overwritten before box is read, so the two
// must not be the same array.
void transformBoundingBox(const double box[6], const double matrix[16], double out[6]) {
    const double largest = std::numeric_limits<double>::max();
    for (int k = 0; k < 3; ++k) {
        out[k] = largest;
        out[3 + k] = -largest;
    }
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of corner picks the minimum or maximum of one axis: corner 5, binary 101, takes
        // maximum x, minimum y and maximum z.
        const double p[4] = {box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2], 1.0};
        double q[4];
        transformPoint4(matrix, p, q);
        for (int k = 0; k < 3; ++k) {
            const double value = q[k] / q[3];
            out[k] = std::min(out[k], value);
            out[3 + k] = std::max(out[3 + k], value);
        }
    }
}

void setupRayView(RayView& view, const RayCamera& camera, std::uint64_t width, std::uint64_t height,
                  const double sceneBox[6]) {
    for (int k = 0; k < 3; ++k) {
        view.up[k] = camera.up[k];
        view.forward[k] = camera.direction[k];
        view.position[k] = camera.position[k];
    }
    const double* f = view.forward;
    const double* u = view.up;
    // Forward cross up: looking along -z with y up gives right as +x. Nothing is normalised, so
    // the lengths of direction and up carry over into the frame.
    view.right[0] = f[1] * u[2] - f[2] * u[1];
    view.right[1] = f[2] * u[0] - f[0] * u[2];
    view.right[2] = f[0] * u[1] - f[1] * u[0];
    double* m = view.cameraToWorld;
    for (int k = 0; k < 3; ++k) {
        m[k] = view.right[k];
        m[4 + k] = view.up[k];
        // The camera looks down its own negative z axis, so points in front of it have negative z
        // in camera space.
        m[8 + k] = -view.forward[k];
        m[12 + k] = view.position[k];
    }
    m[3] = m[7] = m[11] = 0.0;
    m[15] = 1.0;
    double worldToCamera[16];
    if (invert4(m, worldToCamera)) {
        transformBoundingBox(sceneBox, worldToCamera, view.cameraBox);
        // The nearest face of the box has the largest camera z: a z range of -10 to -4 gives a
        // distance of 4. A box reaching the camera's plane or behind it gives zero or less.
        view.nearDistance = -view.cameraBox[5];
    } else {
        // A degenerate frame (zero or parallel direction and up) sees nothing.
        for (int k = 0; k < 6; ++k) view.cameraBox[k] = 0.0;
        view.nearDistance = 0.0;
    }
    // The field of view is the full vertical angle in radians; the width follows from the aspect
    // ratio.
    view.halfHeight = view.nearDistance * std::tan(camera.fieldOfView / 2.0);
    view.halfWidth = view.halfHeight * double(width) / double(height);
    view.width = width;
    view.height = height;
}

Status renderHitImage(const EmbreeData& scene, const RayCamera& camera, HitImage& image,
                      CommonProgressUpdate* progress) {
    const std::uint64_t width = image.width;
    const std::uint64_t height = image.height;
    // Dividing instead of multiplying avoids overflow: a width of 65536 allows heights up to
    // 32768. Testing width first avoids a division by zero, and a refused image keeps its buffers
    // as they were.
    if (width && height > (std::uint64_t(1) << 31) / width) {
        return Status(Status::Failure, "Unable to render hit image: image too large.");
    }
    const std::size_t pixels = std::size_t(width * height);
    image.mask.resize(pixels);
    image.triangles.resize(pixels);
    if (image.wantDepth) image.depth.resize(pixels);
    if (!scene.committed || !scene.scene) {
        clearHits(image);
        return Status(Status::Failure);
    }
    if (pixels == 0) return Status();

    const double box[6] = {scene.boundsMin[0], scene.boundsMin[1], scene.boundsMin[2],
                           scene.boundsMax[0], scene.boundsMax[1], scene.boundsMax[2]};
    RayView view;
    setupRayView(view, camera, width, height, box);
    // An empty scene (its box has the minimum above the maximum) has nothing to hit.
    if (!(box[0] <= box[3]) || !(view.nearDistance > 0.0) || !std::isfinite(view.halfWidth) || !std::isfinite(view.halfHeight)) {
        // The negated comparisons also bring NaN here. A box that is not wholly in front of the
        // camera counts as a successful render without hits.
        clearHits(image);
        return Status();
    }

    // Rounds up so that partial tiles are covered: a width of 5 needs two tiles per row.
    const std::int64_t tilesPerRow = std::int64_t((width + 3) / 4);
    const std::int64_t tileRows = std::int64_t((height + 3) / 4);
    const std::int64_t tiles = tilesPerRow * tileRows;
    std::int64_t finished = 0;
    std::exception_ptr failure;
    bool stop = false;
    const float infinity = std::numeric_limits<float>::infinity();

#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t tile = 0; tile < tiles; ++tile) {
        bool skip;
#pragma omp atomic read
        skip = stop;
        // An OpenMP loop cannot be left with break, so the remaining tiles are passed over one by
        // one.
        if (skip) continue;
        const std::uint64_t x0 = 4 * std::uint64_t(tile % tilesPerRow);
        const std::uint64_t y0 = 4 * std::uint64_t(tile / tilesPerRow);
        // Embree requires 64-byte alignment for both the 16-ray packet and its valid mask.
        alignas(64) RTCRayHit16 packet;
        alignas(64) int valid[16];
        for (int lane = 0; lane < 16; ++lane) {
            const double x = double(x0 + std::uint64_t(lane % 4));
            const double y = double(y0 + std::uint64_t(lane / 4));
            // Samples the left edge of each pixel: width 4 and halfWidth 1 give -1, -0.5, 0 and
            // 0.5. Row 0 lies at the bottom of the view, on the side away from up.
            const double sx = x / double(width) * 2.0 * view.halfWidth - view.halfWidth;
            const double sy = y / double(height) * 2.0 * view.halfHeight - view.halfHeight;
            double d[3];
            for (int k = 0; k < 3; ++k) d[k] = view.forward[k] * view.nearDistance + view.right[k] * sx + view.up[k] * sy;
            const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (squared > 0.0) {
                const double length = std::sqrt(squared);
                for (double& c : d) c /= length;
            }
            packet.ray.org_x[lane] = float(view.position[0]);
            packet.ray.org_y[lane] = float(view.position[1]);
            packet.ray.org_z[lane] = float(view.position[2]);
            packet.ray.dir_x[lane] = float(d[0]);
            packet.ray.dir_y[lane] = float(d[1]);
            packet.ray.dir_z[lane] = float(d[2]);
            packet.ray.tnear[lane] = 0.0f;
            packet.ray.tfar[lane] = infinity;
            packet.ray.time[lane] = 0.0f;
            packet.ray.mask[lane] = 0xFFFFFFFFu;
            packet.ray.id[lane] = 0xFFFFFFFFu;
            packet.ray.flags[lane] = 0;
            // Embree replaces this id only on a hit, so a lane that still holds it afterwards is a
            // miss, as are lanes switched off in valid.
            packet.hit.geomID[lane] = RTC_INVALID_GEOMETRY_ID;
            packet.hit.primID[lane] = RTC_INVALID_GEOMETRY_ID;
            packet.hit.instID[0][lane] = RTC_INVALID_GEOMETRY_ID;
            RTCRay lane1;
            lane1.org_x = packet.ray.org_x[lane];
            lane1.org_y = packet.ray.org_y[lane];
            lane1.org_z = packet.ray.org_z[lane];
            lane1.dir_x = packet.ray.dir_x[lane];
            lane1.dir_y = packet.ray.dir_y[lane];
            lane1.dir_z = packet.ray.dir_z[lane];
            lane1.tnear = 0.0f;
            lane1.tfar = infinity;
            // A camera far beyond what Embree accepts sees nothing.
            valid[lane] = isCastable(lane1) ? -1 : 0;
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        rtcIntersect16(valid, scene.scene, &context, &packet);
        for (int lane = 0; lane < 16; ++lane) {
            const std::uint64_t x = x0 + std::uint64_t(lane % 4);
            const std::uint64_t y = y0 + std::uint64_t(lane / 4);
            // Drops lanes that stick out past the right or last row of the image; without this, x
            // beyond the width would land in the next row.
            if (x >= width || y >= height) continue;
            const std::size_t pixel = std::size_t(x + width * y);
            if (packet.hit.geomID[lane] == RTC_INVALID_GEOMETRY_ID) {
                image.mask[pixel] = 0;
                if (image.wantDepth) image.depth[pixel] = -1.0f;
            } else {
                image.mask[pixel] = 1;
                image.triangles[pixel] = packet.hit.primID[lane];
                // Embree shortens tfar to the hit. With a unit direction that is the straight-line
                // distance from the camera, not the depth along forward.
                if (image.wantDepth) image.depth[pixel] = packet.ray.tfar[lane];
            }
        }
        if (progress) {
#pragma omp critical
            {
                // Counting and reporting under one lock makes the percentages rise in order and
                // keeps update calls from overlapping.
                ++finished;
                if (!stop) {
                    try {
                        progress->update(nullptr, double(finished) * 100.0 / double(tiles));
                    } catch (...) {
                        // An exception must not leave a parallel region, so the first one is kept
                        // and further updates cease.
                        failure = std::current_exception();
#pragma omp atomic write
                        stop = true;
                    }
                }
            }
        }
    }
    // Rethrown on the calling thread once all workers are done; pixels of skipped tiles were not
    // written by this call.
    if (failure) std::rethrow_exception(failure);
    return Status();
}

} // namespace tsn
