#pragma once
// The ray-casting preview renderer: camera rays at fixed sub-pixel
// positions, traced and shaded into every target of one size, averaged per
// pixel. Where nothing is hit or drawn, a sample keeps the target's prior
// content.
#include "base/ProgressUpdate.h"
#include "base/RenderMaterials.h"
#include "raycast/HitImage.h"
#include "raycast/RayCasterEmbree.h"
#include "render/RenderTrace.h"

#include <array>
#include <vector>

namespace tsn {

// n unit directions (cos(i g) r, sin(i g) r, z) with z = 1 - i / (n - 1) and
// g the golden angle: direction 0 is (0, 0, 1), the last on the equator.
std::vector<std::array<double, 3>> hemisphereDirections(int n);
// Samples per pixel for a requested count: 16, 8, 4, 2 or 1.
int renderSampleCount(std::uint32_t requested);

// Targets of different sizes are refused with "Unable to perform raycasting:
// all targets must have same dimensions." and images of 2^31 pixels or more
// with "Unable to perform raycasting: image too large.", both at error level
// 3; the targets then stay unchanged. Progress is reported once per pixel in
// rising order, the pixels of each chunk of 64 together once the chunk is
// rendered. An exception thrown by the progress object reaches the caller
// after the pixel loop has stopped.
void renderTargets(const std::vector<RenderTarget>& targets, const RayCasterEmbree& scene,
                   const RenderMaterialSet& materials, const RayCamera& camera, CommonProgressUpdate* progress);

} // namespace tsn
