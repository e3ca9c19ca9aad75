#pragma once
// Shading of a renderer hit: wireframe lines, flat colour, diffuse lighting
// by the camera's light, physically based shading lit by the built-in
// environment, camera-space normals, and the drop shadow on the ground plane.
#include "render/ShadingContext.h"
#include "render/ShadingPoint.h"

#include <array>
#include <cstdint>

namespace tsn {

enum ShadingMode : std::int32_t { Wireframe = 0, Flat = 1, Diffuse = 2, Pbr = 3, ViewNormals = 4 };

// Distance from p to the segment a-b.
double distanceToSegment(const std::array<double, 3>& p, const std::array<double, 3>& a,
                         const std::array<double, 3>& b);

// False when the mode produced nothing (wireframe away from the edges).
bool shadeSample(const ShadingContext& context, const ShadingPoint& point, std::int32_t mode, ShadedSample& sample);
bool shadeWireframe(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample);
bool shadeFlat(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample);
bool shadeDiffuse(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample);
bool shadeViewNormals(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample);
bool shadePbr(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample);
// Alpha 0.3 times the share of 16 upward rays that something blocks.
void shadeShadowCatcher(const ShadingContext& context, const ShadingPoint& point, ShadedSample& sample);

} // namespace tsn
