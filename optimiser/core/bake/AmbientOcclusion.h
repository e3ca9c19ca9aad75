#pragma once
// Ambient occlusion at a point of the source surface: how many of a fixed
// number of short rays, over table directions within 60 degrees of the
// normal, the source itself blocks. No random generator: the direction walk
// starts at a hash of the point's coordinate bits.
#include "bake/BakeMaps.h"
#include "raycast/RayCasterEmbree.h"

#include <array>
#include <cstdint>

namespace tsn {

// (occluded rays / n)^2 for n rays of length r. triangle is the source
// triangle the point lies on, or all ones for a point off the surface (then
// the rays start 0.01 r further along the normal). A ray for which no table
// direction lies within 60 degrees of the normal (a zero or NaN normal)
// counts as not occluded. n of 0 counts as 1. Only reads the caster.
double occlusionFraction(const RayCasterEmbree& caster, std::uint32_t triangle, const std::array<double, 3>& point,
                         const std::array<double, 3>& normal, std::uint32_t n, double r);

// The ambient-occlusion sampler: (1 - f, 1 - f, 1 - f, 1) with f the
// occlusion fraction at the sample's source point about the source's
// interpolated normal, over the sources' occlusion caster (the source caster
// when none is set), distance and ray count (clamped to 1 ... 128).
void sampleAmbientOcclusion(const BakeSources& sources, const SurfaceSample& sample, Color& value);

} // namespace tsn
