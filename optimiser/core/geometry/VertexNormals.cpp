/*
 * Picks a weighting and builds the normals in three steps: triangle normals with their weights,
 * corner indices split at the hard angle, then weighted sums per index. The order is fixed,
 * because the split compares triangle normals and the sums need both the indices and the normal
 * count that the split produces.
 */
#include "geometry/VertexNormals.h"

#include "geometry/MeshGeometry.h"

#include <vector>

namespace tsn {

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

Status computeNormals(const UIntVector& positionIndices, const DoubleVector& positions, UIntVector& normalIndices,
                      DoubleVector& normals, int weighting, double hardAngleDeg) {
    if (weighting == NormalWeightingArea) {
        return computeNormalsAreaWeighted(positionIndices, positions, normalIndices, normals, hardAngleDeg);
    }
    if (weighting == NormalWeightingAngle) {
        return computeNormalsAngleWeighted(positionIndices, positions, normalIndices, normals, hardAngleDeg);
    }
    return Status();
}

Status computeNormalsAreaWeighted(const UIntVector& positionIndices, const DoubleVector& positions,
                                  UIntVector& normalIndices, DoubleVector& normals, double hardAngleDeg) {
    std::vector<double> triangleNormals, areas;
    computeTriangleNormals(positionIndices, positions, triangleNormals, &areas, nullptr);
    std::uint64_t normalCount = 0;
    // Fills normalIndices and normalCount, which size and steer the accumulation below. The hard
    // angle arrives in degrees and is passed in radians, so 60 becomes about 1.047.
    computeNormalIndices(positionIndices, triangleNormals, positions.size() / 3, normalIndices, normalCount,
                         hardAngleDeg * kPi / 180.0);
    accumulateVertexNormalsByArea(normalIndices, normalCount, triangleNormals, &areas, normals);
    return Status();
}

Status computeNormalsAngleWeighted(const UIntVector& positionIndices, const DoubleVector& positions,
                                   UIntVector& normalIndices, DoubleVector& normals, double hardAngleDeg) {
    std::vector<double> triangleNormals, angles;
    // Differs from the area path in requesting corner angles instead of areas; the accumulation
    // below must receive the same kind of weight.
    computeTriangleNormals(positionIndices, positions, triangleNormals, nullptr, &angles);
    std::uint64_t normalCount = 0;
    computeNormalIndices(positionIndices, triangleNormals, positions.size() / 3, normalIndices, normalCount,
                         hardAngleDeg * kPi / 180.0);
    accumulateVertexNormalsByAngle(normalIndices, normalCount, triangleNormals, &angles, normals);
    return Status();
}

} // namespace tsn
