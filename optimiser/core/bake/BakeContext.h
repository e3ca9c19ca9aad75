#pragma once
// What one map-transfer run reads: the ray casters of source, target and
// the target's UV layout, the output size and the cage distances, and the
// per-sample record a worker thread fills while it transfers one sample.
#include "bake/BakeUVs.h"
#include "base/TextureView.h"
#include "bake/BakeMaps.h"
#include "raycast/RayCasterEmbree.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tsn {

struct BakeContext {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t sampleCount = 1;
    std::shared_ptr<RayCasterEmbree> source;
    std::shared_ptr<RayCasterEmbree> target;
    std::shared_ptr<RayCasterEmbree> uvScene;
    BakeUVs uvs;
    // Per target half-edge (3 x triangle + corner) its opposite, all ones on
    // a border.
    std::vector<std::uint32_t> oppositeHalfedges;
    // Per target triangle: 3-D area over UV area.
    std::vector<double> targetTexelRatio;
    // Per source UV set, per source triangle: UV area over 3-D area.
    std::vector<std::vector<double>> sourceTexelRatio;
    // D: how far a transfer ray may reach from the target.
    double maxCageDistance = 0.0;
    // I = D / 100: the offset of the probe rays.
    double probeOffset = 0.0;
    std::vector<TextureView> outputs;
    std::vector<BakeMap> maps; // one per output
    double normalMapScale = 1.0;
    const BakeSources* sources = nullptr;
    TextureView* coverage = nullptr;
};

// One sub-texel sample: where it lies on the target, and where the transfer
// found the source.
struct TexelSample {
    std::uint32_t targetTriangle = 0xFFFFFFFFu;
    double w0 = 0.0; // weight of corner 0; corner 2 takes 1 - w0 - w1
    double w1 = 0.0;
    bool gutter = false;
    std::uint32_t chartTriangle = 0xFFFFFFFFu;
    double chartW0 = 0.0;
    double chartW1 = 0.0;

    // Written by the transfer: positive outward, negative inward.
    double signedDistance = 0.0;
    double minDistance = 1.7976931348623157e308;
    double maxDistance = -1.7976931348623157e308;
    std::uint32_t sourceTriangle = 0xFFFFFFFFu;
    double sourceW0 = 0.0;
    double sourceW1 = 0.0;
    double hitPoint[3] = {0, 0, 0};
};

} // namespace tsn
