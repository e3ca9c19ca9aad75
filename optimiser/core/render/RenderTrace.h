#pragma once
// Tracing one renderer ray through the scene into one shaded sample per
// render target: misses keep the target's prior content, back faces are
// culled or shaded by the face policy, transmissive materials gather light
// by secondary rays, partly transparent surfaces blend with what lies
// behind them, and the ground plane receives the drop shadow.
#include "image/Color.h"
#include "render/Shading.h"
#include "render/ShadingContext.h"
#include "render/ShadingPoint.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tsn {

enum FaceMode : std::int32_t { FrontFaces = 0, BackFaces = 1, BothFaces = 2 };

struct RenderTarget {
    TextureView* view = nullptr;
    std::int32_t shadingMode = Pbr;
    std::int32_t faceMode = FrontFaces;
};

struct RenderContext {
    const RayCasterEmbree* scene = nullptr;
    const ShadingContext* shading = nullptr;
    bool showBackFaces = false;
    std::vector<std::array<double, 3>> glossyDirections;
};

struct SurfaceHit {
    std::uint64_t triangle = 0;
    bool backFace = false;
    std::array<double, 3> position = {0, 0, 0};
    std::array<double, 3> normal = {0, 0, 0};
    double w0 = 0.0;
    double w1 = 0.0;
};

struct TransmissionState {
    bool inside = false;
    bool noSpread = false;
    bool slab = false;
    double thickness = 0.0;
    std::array<double, 3> entryPoint = {0, 0, 0};
    std::array<double, 3> entryDirection = {0, 0, 0};
    // Pass-throughs and slab exits taken so far for the camera sample (at
    // most 64; beyond that the surface is shaded); null on a fresh state.
    std::uint32_t* passCount = nullptr;
};

void traceRenderRay(const std::vector<RenderTarget>& targets, const SampleId& sampleId,
                    const std::array<double, 3>& origin, const std::array<double, 3>& direction,
                    const RenderContext& context, std::int32_t mode, std::int32_t excludedTriangle, std::int32_t depth,
                    TransmissionState& state, std::vector<ShadedSample>& samples);

// The shading point of a hit: weights, position, the UVs of every UV set of
// the scene (bit clear and (0, 0) where the hit mesh lacks the set).
void fillShadingPoint(ShadingPoint& point, std::uint64_t material, const SurfaceHit& hit,
                      const RayCasterEmbree& scene);
// The target's prior texel at the pixel, its alpha as coverage.
void fetchTargetSample(std::uint64_t pixel, const TextureView& view, ShadedSample& sample);

} // namespace tsn
