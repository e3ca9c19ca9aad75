#pragma once
// The values every texture bake hands to the geometry core: samples per
// texel, occlusion and fill parameters, and the finishing switch.
#include <cstdint>

namespace tsn {

struct BakeSettings {
    std::uint64_t sampleCount = 4;       // samples per texel of the map transfer: 1, 4, 8 or 16
    std::uint64_t occlusionSamples = 32; // rays per texel for ambient occlusion
    double occlusionFilterRadius = 3.0;  // smoothing radius of baked occlusion; 0 disables it
    double inpaintRadius = 32.0;         // fill radius, in texels, into uncovered texels
    double normalInpaintRadius = 32.0;   // the same for normal-map kinds
    std::uint8_t sourceIsEmpty = 0;      // 1 when the source asset has no triangle at all
    double normalMapScale = 1.0;         // scale of baked normal maps
    double cageDistance = 0.01;          // longest ray, as a fraction of the source bounds diagonal
    std::uint8_t finalize = 1;           // post-process (filter and fill) the images at the end of the call
};

} // namespace tsn
