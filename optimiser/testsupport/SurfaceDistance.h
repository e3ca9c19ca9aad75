#pragma once
// Distances between two triangle surfaces for the accuracy tests and
// benchmarks: area-weighted sample points of one surface, each measured to
// the exact closest point of the other (Embree's point query), both ways.
// Results are relative to the bounding-box diagonal of the first surface.
#include <cstdint>
#include <vector>

namespace tsntest {

struct SurfaceDistance {
    double hausdorff = 0.0; // the larger of the two one-sided maxima
    double rms = 0.0;       // root mean square over the samples of both sides
};

// count area-weighted uniform points of the surface (x, y, z each), drawn
// with the seed; none for a surface without area.
std::vector<double> sampleSurface(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                  std::size_t count, std::uint32_t seed);

// samplesPerSide points are drawn on each surface with a fixed seed.
SurfaceDistance measureSurfaceDistance(const std::vector<double>& positionsA, const std::vector<std::uint32_t>& indicesA,
                                       const std::vector<double>& positionsB, const std::vector<std::uint32_t>& indicesB,
                                       std::size_t samplesPerSide);

} // namespace tsntest
