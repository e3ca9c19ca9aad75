/*
 * Turns a camera into rays, sends them through traceRenderRay and stores the averaged samples in
 * the targets. renderTargets checks the targets first, then derives the camera basis, image plane,
 * face mode and shading context once, and shares them read-only with the threads of the pixel
 * loop. Threads share just the progress count, the stop flag and the caught exception. A pixel is
 * written after its last sample, because a ray that misses reads the target's prior texel there.
 */
#include "render/Renderer.h"

#include "base/CoreLog.h"
#include "image/TexelAccess.h"
#include "raycast/Matrix4.h"
#include "render/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace tsn {

using namespace rendermath;

namespace {

// Sub-pixel offsets in sixteenths of a pixel, from the pixel's corner.
constexpr int kOffsets2[2][2] = {{12, 12}, {4, 4}};
constexpr int kOffsets4[4][2] = {{6, 2}, {14, 6}, {2, 10}, {10, 14}};
// Each pair is x then y, so entry 0 is the point (9/16, 5/16) of the pixel.
constexpr int kOffsets8[8][2] = {{9, 5}, {7, 11}, {13, 9}, {5, 3}, {3, 13}, {1, 7}, {11, 15}, {15, 1}};
constexpr int kOffsets16[16][2] = {{9, 9},  {7, 5},  {5, 10}, {12, 7}, {3, 6},  {10, 13}, {13, 11}, {11, 3},
                                   {6, 14}, {8, 1},  {4, 2},  {2, 12}, {0, 8},  {15, 4},  {14, 15}, {1, 0}};

// Gives sample s of n its position inside the pixel, in the range 0 to 1. There is no bounds
// check, so s must stay below n. For example, n = 4 and s = 1 give (14/16, 6/16) = (0.875, 0.375).
// A count without a table, such as 1, uses the pixel centre.
void offset(int n, int s, double& ox, double& oy) {
    const int* o = nullptr;
    switch (n) {
    case 2: o = kOffsets2[s]; break;
    case 4: o = kOffsets4[s]; break;
    case 8: o = kOffsets8[s]; break;
    case 16: o = kOffsets16[s]; break;
    default: ox = oy = 0.5; return;
    }
    ox = o[0] / 16.0;
    oy = o[1] / 16.0;
}

} // namespace

std::vector<std::array<double, 3>> hemisphereDirections(int n) {
    std::vector<std::array<double, 3>> out;
    if (n <= 0) return out;
    out.reserve(std::size_t(n));
    const double g = 2.399963229728653;
    for (int i = 0; i < n; ++i) {
        // The heights are evenly spaced from the pole to the equator: with n = 20, direction 1 has
        // z = 1 - 1/19, about 0.947. A single direction is the pole, which also avoids dividing by
        // zero.
        const double z = n > 1 ? 1.0 - double(i) / double(n - 1) : 1.0;
        const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
        out.push_back({std::cos(i * g) * r, std::sin(i * g) * r, z});
    }
    return out;
}

// Rounds down to a count that offset can serve: 7 gives 4, 100 gives 16 and 0 gives 1.
int renderSampleCount(std::uint32_t c) {
    if (c >= 16) return 16;
    if (c >= 8) return 8;
    if (c >= 4) return 4;
    if (c >= 2) return 2;
    return 1;
}

void renderTargets(const std::vector<RenderTarget>& targets, const RayCasterEmbree& scene,
                   const RenderMaterialSet& materials, const RayCamera& camera, CommonProgressUpdate* progress) {
    if (targets.empty()) return;
    const std::uint64_t width = targets[0].view ? targets[0].view->width : 0;
    const std::uint64_t height = targets[0].view ? targets[0].view->height : 0;
    // A null view in any target refuses the whole render, the first target included, whose size
    // was read as 0 above.
    for (const RenderTarget& t : targets) {
        if (!t.view || t.view->width != width || t.view->height != height) {
            logError(3) << "Unable to perform raycasting: all targets must have same dimensions." << std::endl;
            return;
        }
    }
    // Dividing the limit avoids overflow in width * height, and the width test avoids dividing by
    // zero. With width 65536 the quotient is 32767, so a height of 32768, exactly 2^31 pixels, is
    // refused.
    if (width && height > ((std::uint64_t(1) << 31) - 1) / width) {
        logError(3) << "Unable to perform raycasting: image too large." << std::endl;
        return;
    }
    const std::uint64_t pixels = width * height;
    // An empty image must leave here, since the sizes are divisors further down.
    if (pixels == 0) return;

    const Vec up = {camera.up[0], camera.up[1], camera.up[2]};
    const Vec forward = {camera.direction[0], camera.direction[1], camera.direction[2]};
    const Vec back = scale(forward, -1.0);
    // The camera looks along its negative z axis: up = +y and back = +z give right = +x. Up and
    // direction are used as given, so the basis is orthonormal only if they are perpendicular unit
    // vectors.
    const Vec right = cross(up, back);
    const Vec position = {camera.position[0], camera.position[1], camera.position[2]};
    double m[16] = {right[0], right[1], right[2], 0, up[0], up[1], up[2], 0,
                    back[0], back[1], back[2], 0, position[0], position[1], position[2], 1};
    double inverse[16];
    double cameraBox[6] = {0, 0, 0, 0, 0, 0};
    const double box[6] = {scene.boundsMin()[0], scene.boundsMin()[1], scene.boundsMin()[2],
                           scene.boundsMax()[0], scene.boundsMax()[1], scene.boundsMax()[2]};
    // Brings the scene box into camera space. If the matrix cannot be inverted, cameraBox stays
    // zero and the near distance becomes 0.0001.
    if (invert4(m, inverse)) transformBoundingBox(box, inverse, cameraBox);
    const double maxZ = cameraBox[5];
    // Points in front of the camera have negative z, so the largest z is the box's nearest side:
    // -5 gives a distance of 5. A camera inside or beyond the box gets 0.0001. The distance scales
    // the image plane and its half sizes alike, so it cancels when the ray direction is
    // normalised.
    const double nearDistance = maxZ < -0.0001 ? -maxZ : 0.0001;

    ShadingContext shading(&scene, &materials, camera);
    const double boxSide = std::max(box[3] - box[0], box[4] - box[1]);
    // Replaces the factor in the context's camera copy by a width in world units: a box side of 2,
    // an image of 1000 by 500 and a factor of 1.5 give 0.003. A box without finite, positive
    // extent gives 0.
    shading.camera.lineWidthFactor =
        (std::isfinite(boxSide) && boxSide > 0 ? boxSide : 0.0) / double(std::max(width, height)) * camera.lineWidthFactor;

    const double halfHeight = std::tan(camera.fieldOfView * 0.5) * nearDistance;
    const double halfWidth = halfHeight * double(width) / double(height);

    // The first target's face mode decides for the whole render: 1 for front, 2 for back, 3 for
    // both. One double-sided material anywhere in the set raises it to 3, while showBackFaces
    // still follows the target alone.
    std::int32_t mode = targets[0].faceMode == BackFaces ? 2 : (targets[0].faceMode == BothFaces ? 3 : 1);
    for (std::size_t i = 0; i < materials.flags.size(); ++i) {
        if (materials.flags.at(i).doubleSided) mode = 3;
    }
    RenderContext context;
    context.scene = &scene;
    context.shading = &shading;
    context.showBackFaces = targets[0].faceMode == BothFaces;
    context.glossyDirections = hemisphereDirections(20);
    const int n = renderSampleCount(camera.sampleCount);

    // Pixels are handed out in chunks of kChunk consecutive indices. Each
    // thread keeps one set of per-target accumulators and samples for all
    // its pixels, and a chunk's progress is reported in one critical
    // section after the chunk: one update per pixel, in rising order.
    constexpr std::int64_t kChunk = 64;
    std::uint64_t finished = 0;
    std::exception_ptr failure;
    bool stop = false;
    const auto total = std::int64_t(pixels);
    // Rounds up so that a partial last chunk is rendered too: 130 pixels make 3 chunks, the last
    // holding 2.
    const std::int64_t chunks = (total + kChunk - 1) / kChunk;
    const std::size_t targetCount = targets.size();
#pragma omp parallel
    {
        std::vector<std::array<double, 4>> sums(targetCount);
        std::vector<ShadedSample> samples(targetCount);
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t chunk = 0; chunk < chunks; ++chunk) {
            bool skip;
#pragma omp atomic read
            skip = stop;
            // An OpenMP loop cannot be left with break, so after a failure the remaining chunks
            // are passed over one by one.
            if (skip) continue;
            const std::int64_t first = chunk * kChunk;
            const std::int64_t last = std::min(first + kChunk, total);
            for (std::int64_t p = first; p < last; ++p) {
                for (std::size_t k = 0; k < targetCount; ++k) {
                    sums[k] = {0, 0, 0, 0};
                    samples[k] = ShadedSample{0, 0, 0, 0, 1};
                }
                const auto col = double(std::uint64_t(p) % width);
                const auto row = double(std::uint64_t(p) / width);
                for (int s = 0; s < n; ++s) {
                    double ox, oy;
                    offset(n, s, ox, oy);
                    // Maps the column to the range -halfWidth to halfWidth: column 0 of 4, sampled
                    // at its centre, gives -0.75 * halfWidth. Row 0 lies on the side opposite to
                    // up.
                    const double x = halfWidth * (2.0 * (col + ox) / double(width) - 1.0);
                    const double y = halfHeight * (2.0 * (row + oy) / double(height) - 1.0);
                    const Vec direction =
                        normalised(add(add(scale(forward, nearDistance), scale(right, x)), scale(up, y)));
                    TransmissionState state;
                    traceRenderRay(targets, SampleId{std::uint64_t(p), std::uint64_t(s), std::uint64_t(n)}, position,
                                   direction, context, mode, -1, 0, state, samples);
                    for (std::size_t k = 0; k < targetCount; ++k) {
                        sums[k][0] += samples[k].r;
                        sums[k][1] += samples[k].g;
                        sums[k][2] += samples[k].b;
                        sums[k][3] += samples[k].a;
                    }
                }
                for (std::size_t k = 0; k < targetCount; ++k) {
                    // A zero sum is returned as +0.0, so a negative zero does not reach the texel.
                    auto mean = [&](double sum) { return sum == 0.0 ? 0.0 : sum / n; };
                    storeTexel({mean(sums[k][0]), mean(sums[k][1]), mean(sums[k][2]), mean(sums[k][3])},
                               std::uint64_t(p), *targets[k].view, false);
                }
            }
            if (progress) {
#pragma omp critical
                {
                    // Testing stop inside the critical section keeps a thread that was waiting
                    // here from calling the progress object after it has thrown, so the first
                    // exception is the one kept.
                    for (std::int64_t p = first; p < last && !stop; ++p) {
                        ++finished;
                        try {
                            progress->update(nullptr, double(finished) * 100.0 / double(pixels));
                        } catch (...) {
                            failure = std::current_exception();
#pragma omp atomic write
                            stop = true;
                        }
                    }
                }
            }
        }
    }
    // An exception may not leave an OpenMP region, so it is carried out in failure and thrown
    // again here.
    if (failure) std::rethrow_exception(failure);
}

} // namespace tsn
