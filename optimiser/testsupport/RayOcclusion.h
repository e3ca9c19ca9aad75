#pragma once
// Reference ambient-occlusion estimates for accuracy tests, written apart
// from the optimiser's samplers: the share of rays, drawn uniformly over the
// directions within a given angle of a point's normal (90 degrees: the
// hemisphere; no cosine weighting), that hit the surface within a distance.
// Rays are cast with Embree.
#include <cstdint>
#include <vector>

namespace tsntest {

struct OcclusionRays {
    std::uint32_t samples = 64;
    double distance = 1.0;
    double offset = 0.0;          // start along the normal
    double maxAngleDegrees = 90.0; // largest angle between a ray and the normal
    bool squared = false;         // report the share squared
};

// For every vertex (three positions and three normal values each), the
// occluded share of the rays. Directions come from a fixed seed; a zero
// normal gives 0.
std::vector<double> rayOcclusion(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                 const std::vector<double>& normals, const OcclusionRays& rays);

} // namespace tsntest
