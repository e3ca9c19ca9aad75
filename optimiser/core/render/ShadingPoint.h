#pragma once
// A camera sample, the surface point a ray of it hit, and the shaded result.
#include <array>
#include <cstdint>
#include <vector>

namespace tsn {

struct SampleId {
    std::uint64_t pixel = 0;
    std::uint64_t sample = 0;
    std::uint64_t sampleCount = 1;
};

struct ShadingPoint {
    SampleId sampleId;
    std::uint64_t triangle = 0; // scene triangle
    std::uint64_t material = 0;
    double w0 = 0.0; // weight of corner 0
    double w1 = 0.0; // weight of corner 1; corner 2 has 1 - w0 - w1
    std::array<double, 3> position = {0, 0, 0};
    std::vector<std::array<double, 2>> uvs; // one per UV set of the scene
    std::vector<bool> uvAvailable;          // the hit mesh has that set
    std::array<double, 4> transmitted = {0, 0, 0, 1};
    double transmissionWeight = 0.0;
};

struct ShadedSample {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
    double coverage = 1.0;
};

} // namespace tsn
