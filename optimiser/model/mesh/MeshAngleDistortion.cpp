// Corner-angle error of UV layouts against their 3D triangles.
#include "mesh/Mesh.h"

#include <algorithm>
#include <cmath>

namespace tsnx {
namespace {

const char* const kNoValidGeometry = "Failed to compute angle distortion, no valid geometry.";

// Interior angle at corner a of the triangle (a, b, c) in single precision.
template <int D>
float cornerAngle(const float* a, const float* b, const float* c) {
    // A zero-length edge divides 0 by 0 below, so the returned angle is NaN. The caller relies on
    // this and filters such corners out.
    float e1[D], e2[D];
    float l1 = 0.0f, l2 = 0.0f;
    for (int i = 0; i < D; ++i) {
        e1[i] = b[i] - a[i];
        e2[i] = c[i] - a[i];
        l1 += e1[i] * e1[i];
        l2 += e2[i] * e2[i];
    }
    l1 = std::sqrt(l1);
    l2 = std::sqrt(l2);
    float dot = 0.0f;
    for (int i = 0; i < D; ++i) dot += (e1[i] / l1) * (e2[i] / l2);
    // Rounding can push the dot product of parallel edges just past 1, where acos gives NaN. The
    // clamp turns that case into angle 0.
    return std::acos(std::clamp(dot, -1.0f, 1.0f));
}

} // namespace

tsn::Status angleDistortion(const Mesh& mesh, const tsn::UIntVector& positionIndices, const tsn::UIntVector& uvIndices,
                            const tsn::DoubleVector& uvs, double& mean, double& largest) {
    mean = 0.0;
    largest = 0.0;
    if (positionIndices.size() < 3 || positionIndices.size() != uvIndices.size() || !mesh.positions)
        return tsn::Status(kNoValidGeometry);
    const tsn::DoubleVector& positions = *mesh.positions;
    const std::size_t vertexCount = positions.size() / 3;
    const std::size_t uvCount = uvs.size() / 2;
    const std::size_t triangles = positionIndices.size() / 3;
    double sum = 0.0;
    bool valid = false;
    for (std::size_t t = 0; t < triangles; ++t) {
        float p[3][3], q[3][2];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = positionIndices[3 * t + k], u = uvIndices[3 * t + k];
            // Corners naming no value are skipped like degenerate ones.
            if (v >= vertexCount || u >= uvCount) {
                inside = false;
                break;
            }
            for (int i = 0; i < 3; ++i) p[k][i] = float(positions[3 * v + i]);
            for (int i = 0; i < 2; ++i) q[k][i] = float(uvs[2 * u + i]);
        }
        if (!inside) continue;
        float spatial[3], flat[3];
        bool degenerate = false;
        for (int k = 0; k < 3; ++k) {
            spatial[k] = cornerAngle<3>(p[k], p[(k + 1) % 3], p[(k + 2) % 3]);
            // Three points in a row at 0, 1 and 2 have the angles 0, pi and 0, so one vanishing 3D
            // angle is enough to leave out the whole triangle.
            if (spatial[k] < 1e-8f) degenerate = true;
            flat[k] = cornerAngle<2>(q[k], q[(k + 1) % 3], q[(k + 2) % 3]);
        }
        if (degenerate) continue;
        for (int k = 0; k < 3; ++k) {
            // Angles are in radians. Corners of 90, 45 and 45 degrees laid out as 60, 60 and 60
            // differ by 30, 15 and 15 degrees, so for a single triangle largest becomes about
            // 0.524 and mean about 0.349.
            const double d = std::fabs(double(spatial[k]) - double(flat[k]));
            // Coinciding UV corners give NaN angles. Skipping them one by one keeps the sum finite
            // while the triangle's other corners still count.
            if (!std::isfinite(d)) continue;
            largest = std::max(largest, d);
            sum += d;
            valid = true;
        }
    }
    if (!valid) return tsn::Status(kNoValidGeometry);
    mean = sum / (3.0 * double(triangles));
    return tsn::Status();
}

tsn::Status Mesh::angleDistortion(double& mean, double& largest) const {
    mean = 0.0;
    largest = 0.0;
    double sum = 0.0;
    std::size_t successes = 0;
    for (std::size_t k = 0; k < uvSets.size() && k < uvIndexSets.size(); ++k) {
        double m = 0.0, l = 0.0;
        // The tsnx:: prefix is needed because this member hides the free function of the same
        // name. A UV set that fails affects neither result, and the others weigh the same whatever
        // their size.
        if (!tsnx::angleDistortion(*this, indices, uvIndexSets[k], uvSets[k], m, l).ok()) continue;
        ++successes;
        sum += m;
        largest = std::max(largest, l);
    }
    if (successes == 0) return tsn::Status(kNoValidGeometry);
    mean = sum / double(successes);
    return tsn::Status();
}

} // namespace tsnx
