#pragma once
// CGAL as the remesher's outside reference: the symmetric sampled Hausdorff
// distance between an input and a remeshed output, and isotropic triangle
// remeshing at a target edge length. Kept alone in its translation unit
// (CGAL compiles slowly) and linked only into the report and the benchmark.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace remesher_test {

// Larger of the two one-sided distances, each sampled at about
// samplesPerDirection points, or -1 when either mesh has no triangle.
// Triangles as index triples into xyz positions; the output's quads arrive
// as triangle pairs, which sample the same surface.
double cgalHausdorff(const std::vector<uint32_t>& indicesA, const std::vector<double>& positionsA,
                     const std::vector<uint32_t>& indicesB, const std::vector<double>& positionsB,
                     double samplesPerDirection);

// Sampled one-sided distance from mesh A to mesh B: the largest distance
// from about samples points on A to B (CGAL's approximate Hausdorff
// distance), or -1 when either mesh has no triangle.
double cgalOneSidedDistance(const std::vector<uint32_t>& indicesA, const std::vector<double>& positionsA,
                            const std::vector<uint32_t>& indicesB, const std::vector<double>& positionsB,
                            double samples);

// Isotropic remeshing of a triangle mesh to the target edge length; returns
// the resulting face count, the result in outIndices / outPositions.
size_t cgalIsotropicRemesh(const std::vector<uint32_t>& indices, const std::vector<double>& positions,
                           double targetEdgeLength, unsigned iterations, std::vector<uint32_t>& outIndices,
                           std::vector<double>& outPositions);

} // namespace remesher_test
