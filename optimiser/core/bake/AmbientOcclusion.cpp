/*
 * Estimates how much of the space around a surface point is blocked, and turns that into a grey
 * value. The sampler chooses the caster, interpolates the normal and bounds the ray count. The
 * fraction routine then casts the rays and counts the blocked ones, keeping nothing between calls.
 */
#include "bake/AmbientOcclusion.h"

#include "raycast/SamplingDirections.h"
#include "raycast/SurfaceInterpolation.h"

#include <algorithm>

#include <cstring>

namespace tsn {
namespace {

std::uint64_t bits(double value) {
    std::uint64_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

} // namespace

double occlusionFraction(const RayCasterEmbree& caster, std::uint32_t triangle, const std::array<double, 3>& point,
                         const std::array<double, 3>& normal, std::uint32_t n, double r) {
    if (n == 0) n = 1;
    std::array<double, 3> base = point;
    if (triangle == 0xFFFFFFFFu) {
        for (int k = 0; k < 3; ++k) base[std::size_t(k)] += 0.01 * r * normal[std::size_t(k)];
    }
    CasterRay ray;
    // Lifts the origin off the surface so that the rays do not start in the surface itself. With r
    // = 2 the lift is 0.02, and 0.04 in total for a point off the surface.
    for (int k = 0; k < 3; ++k) ray.origin[k] = base[std::size_t(k)] + 0.01 * r * normal[std::size_t(k)];
    ray.length = r;
    ray.excluded = 0xFFFFFFFFu;

    std::uint64_t cursor = (bits(point[0]) ^ bits(point[1]) ^ bits(point[2])) & 0xFFu;
    std::uint32_t occluded = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        Direction d;
        if (pickTableDirection(normal, cursor, d, 0.5)) {
            for (int k = 0; k < 3; ++k) ray.direction[k] = d[std::size_t(k)];
            if (caster.occluded(ray)) ++occluded;
        }
        cursor = (cursor + 1) & 0xFFu;
    }
    // Squaring weakens partial occlusion: 64 blocked rays of 128 give 0.25, which the sampler
    // writes as 0.75.
    const double fraction = double(occluded) / double(n);
    return fraction * fraction;
}

void sampleAmbientOcclusion(const BakeSources& sources, const SurfaceSample& sample, Color& value) {
    const RayCasterEmbree* caster = sources.occlusionCaster ? sources.occlusionCaster.get() : sources.source.get();
    // Stays 0 when there is no source, which gives plain white.
    double f = 0.0;
    if (caster && sources.source) {
        const auto triangle = std::uint32_t(sample.sourceTriangle);
        const std::array<double, 3> normal = interpolateNormal(*sources.source, triangle, sample.w0, sample.w1);
        const std::array<double, 3> point{sample.position[0], sample.position[1], sample.position[2]};
        const auto n = std::uint32_t(std::clamp<std::uint64_t>(sources.occlusionRayCount, 1, 128));
        f = occlusionFraction(*caster, triangle, point, normal, n, sources.occlusionDistance);
    }
    value = {1.0 - f, 1.0 - f, 1.0 - f, 1.0};
}

} // namespace tsn
