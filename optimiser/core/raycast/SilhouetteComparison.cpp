/*
 * Renders two committed scenes from one shared set of cameras and adds their per-pixel differences
 * in coverage and depth to the caller's metrics. Each view fills one hit image per scene, and the
 * two are compared pixel by pixel. Sums build up over the views and become means only after the
 * last one, while maxima are updated along the way.
 */
#include "raycast/SilhouetteComparison.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tsn {
namespace {

// The returned pointer shares ownership, so the scene stays alive while the comparison renders it.
// Null stands for a handle that cannot be used.
std::shared_ptr<EmbreeData> committedScene(const std::uint32_t* handle) {
    if (!handle) return nullptr;
    std::shared_ptr<EmbreeData> scene = getSceneData(*handle);
    return scene && scene->scene && scene->committed ? scene : nullptr;
}

// Only the x axis is tested: inverted bounds, minimum above maximum, mean that there is no box.
bool hasBox(const EmbreeData& scene) { return scene.boundsMin[0] <= scene.boundsMax[0]; }

double halfDiagonal(const EmbreeData& scene) {
    double squared = 0.0;
    for (int k = 0; k < 3; ++k) squared += (scene.boundsMax[k] - scene.boundsMin[k]) * (scene.boundsMax[k] - scene.boundsMin[k]);
    return 0.5 * std::sqrt(squared);
}

} // namespace

Status compareDepthAndSilhouettes(const std::uint32_t* firstScene, const std::uint32_t* secondScene,
                                  const ViewSphereParams& params, SilhouetteMetrics& metrics,
                                  CommonProgressUpdate* progress) {
    if (params.imageWidth == 0 || params.imageHeight == 0) return Status(Status::Failure);
    const std::shared_ptr<EmbreeData> first = committedScene(firstScene);
    const std::shared_ptr<EmbreeData> second = committedScene(secondScene);
    if (!first || !second) return Status(Status::Failure);

    const bool firstBox = hasBox(*first);
    const bool secondBox = hasBox(*second);
    if (!firstBox && !secondBox) return Status();
    const EmbreeData& placed = firstBox ? *first : *second;
    double centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = 0.5 * (placed.boundsMin[k] + placed.boundsMax[k]);
    // A scene without a box counts as 0, because the diagonal of inverted bounds would be
    // meaningless.
    const double radius = std::max(firstBox ? halfDiagonal(*first) : 0.0, secondBox ? halfDiagonal(*second) : 0.0);
    std::vector<RayCamera> cameras;
    viewSphereCameras(params, centre, radius, cameras);
    // Must come before the divisions by the view count below.
    if (cameras.empty()) return Status();

    HitImage a, b;
    a.width = b.width = params.imageWidth;
    a.height = b.height = params.imageHeight;
    a.wantDepth = b.wantDepth = true;
    for (std::size_t view = 0; view < cameras.size(); ++view) {
        Status status = renderHitImage(*first, cameras[view], a, nullptr);
        if (status.ok()) status = renderHitImage(*second, cameras[view], b, nullptr);
        if (!status.ok()) return status;
        std::uint64_t changed = 0, covered = 0, both = 0;
        double depthSum = 0.0;
        for (std::size_t pixel = 0; pixel < a.mask.size(); ++pixel) {
            const bool inFirst = a.mask[pixel] != 0;
            const bool inSecond = b.mask[pixel] != 0;
            if (inFirst != inSecond) ++changed;
            if (inFirst) ++covered;
            if (inFirst && inSecond) {
                const double e = std::fabs(double(a.depth[pixel]) - double(b.depth[pixel]));
                depthSum += e;
                ++both;
                if (e > metrics.maxDepthError) metrics.maxDepthError = e;
            }
        }
        // A view without a common pixel adds 0 but still counts in the divisor: means of 0.4 and
        // none over two views give 0.2.
        if (both > 0) metrics.meanDepthError += depthSum / double(both);
        if (changed > metrics.maxChangedPixels) metrics.maxChangedPixels = changed;
        metrics.meanChangedPixels += double(changed);
        // The ratio can exceed 1: with 10 pixels covered by the first scene and 50 others by the
        // second, 60 / 10 = 6.
        const double change = covered > 0 ? double(changed) / double(covered) : (changed > 0 ? 1.0 : 0.0);
        if (change > metrics.maxSilhouetteChange) metrics.maxSilhouetteChange = change;
        metrics.meanSilhouetteChange += change;
        if (progress) progress->update(nullptr, double(view + 1) / double(cameras.size()) * 100.0);
    }
    const double views = double(cameras.size());
    metrics.meanChangedPixels /= views;
    metrics.meanSilhouetteChange /= views;
    metrics.meanDepthError /= views;
    return Status();
}

} // namespace tsn
