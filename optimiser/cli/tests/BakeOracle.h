#pragma once
// An independent check of baked textures: a texel of the baked target is
// mapped to its 3-D point through the target's UV triangle, the closest
// point of the source is found with Embree's point query, and the source's
// appearance there is what the texel should hold (the source texture
// sampled bilinearly at that point's UVs, or the material's base-colour
// factor as an sRGB byte). Baked tangent-space normals are decoded in the
// target's tangent frame and compared with the source's interpolated normal.
// Both assets are read as placed by identity nodes (world = mesh space).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "testsupport/ClosestPoint.h"
#include "testsupport/TexelSampling.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

namespace tsnx::testing {

// Every mesh of an asset in one set of arrays. Meshes without UV set 0 (or
// normals, tangents) get a degenerate UV triangle (zero vectors), so they
// cover no texel.
struct JoinedMeshes {
    std::vector<double> positions, uvs, normals, tangents, bitangents;
    std::vector<std::uint32_t> indices, uvIndices, normalIndices, tangentIndices;
    std::vector<std::uint32_t> meshOf; // per triangle
};

inline void appendIndexed(const tsn::DoubleVector& values, const tsn::UIntVector& indices, std::size_t corners,
                          std::size_t width, std::vector<double>& outValues, std::vector<std::uint32_t>& outIndices) {
    const std::uint32_t base = std::uint32_t(outValues.size() / width);
    if (values.empty() || indices.size() != corners) {
        outValues.insert(outValues.end(), width, 0.0);
        outIndices.insert(outIndices.end(), corners, base);
        return;
    }
    outValues.insert(outValues.end(), values.begin(), values.end());
    for (std::uint32_t i : indices) outIndices.push_back(base + i);
}

// The listed meshes (all when the list is empty); meshOf keeps the asset's
// mesh numbers.
inline JoinedMeshes joinMeshes(const Asset& asset, const std::vector<std::size_t>& only = {}) {
    JoinedMeshes joined;
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        if (!only.empty() && std::find(only.begin(), only.end(), m) == only.end()) continue;
        const Mesh& mesh = *asset.meshes[m];
        const std::size_t corners = mesh.indices.size();
        tsn::DoubleVector noValues;
        tsn::UIntVector noIndices;
        appendIndexed(*mesh.positions, mesh.indices, corners, 3, joined.positions, joined.indices);
        appendIndexed(mesh.uvSets.empty() ? noValues : mesh.uvSets[0],
                      mesh.uvIndexSets.empty() ? noIndices : mesh.uvIndexSets[0], corners, 2, joined.uvs,
                      joined.uvIndices);
        appendIndexed(mesh.normals, mesh.normalIndices, corners, 3, joined.normals, joined.normalIndices);
        std::vector<std::uint32_t> bitangentIndices;
        appendIndexed(mesh.tangents, mesh.tangentIndices, corners, 3, joined.tangents, joined.tangentIndices);
        appendIndexed(mesh.bitangents, mesh.tangentIndices, corners, 3, joined.bitangents, bitangentIndices);
        joined.meshOf.insert(joined.meshOf.end(), corners / 3, std::uint32_t(m));
    }
    return joined;
}

// Weighted sum of three corner values of triangle t (width 3 or 2).
inline void interpolateCorners(const std::vector<double>& values, const std::vector<std::uint32_t>& indices,
                               std::size_t t, const double w[3], std::size_t width, double* out) {
    for (std::size_t k = 0; k < width; ++k) out[k] = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t i = indices[3 * t + c];
        for (std::size_t k = 0; k < width; ++k) out[k] += w[c] * values[width * i + k];
    }
}

inline double angleBetweenDegrees(const double a[3], const double b[3]) {
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// The source side: the closest point of the listed source meshes (all when
// the list is empty) and its appearance.
class SourceAppearance {
public:
    explicit SourceAppearance(const Asset& source, const std::vector<std::size_t>& meshes = {})
        : source_(source), joined_(joinMeshes(source, meshes)), locator_(joined_.positions, joined_.indices) {}

    tsntest::SurfacePoint closest(const double p[3]) const { return locator_.find(p); }
    std::uint32_t meshOf(const tsntest::SurfacePoint& s) const { return joined_.meshOf[s.triangle]; }

    // The base colour in bytes (three channels) at a source surface point:
    // the texture at its UVs, or the factor raised to 1 / 2.2.
    void baseColour(const tsntest::SurfacePoint& s, double out[3]) const {
        const Mesh& mesh = *source_.meshes[meshOf(s)];
        const Material& material = const_cast<Asset&>(source_).getMaterial(mesh.materialIndex);
        const auto texture = material.getTexture(BaseColor);
        if (texture) {
            double uv[2];
            interpolateCorners(joined_.uvs, joined_.uvIndices, s.triangle, s.weights, 2, uv);
            double texel[4] = {0, 0, 0, 0};
            tsntest::sampleBilinear(texture->image->image(), uv[0], uv[1], texel);
            for (int k = 0; k < 3; ++k) out[k] = texel[k];
            return;
        }
        const Material::Value* factor = material.findValue(BaseColor);
        for (int k = 0; k < 3; ++k) out[k] = 255.0 * std::pow(factor ? (*factor)[std::size_t(k)] : 1.0, 1.0 / 2.2);
    }

    void normal(const tsntest::SurfacePoint& s, double out[3]) const {
        interpolateCorners(joined_.normals, joined_.normalIndices, s.triangle, s.weights, 3, out);
    }

private:
    const Asset& source_;
    JoinedMeshes joined_;
    tsntest::ClosestPointLocator locator_;
};

// A covered texel of a baked image: its logical position, the target
// triangle (of the joined target) whose UV triangle holds its centre, and
// the 3-D point there.
struct CoveredTexel {
    std::uint64_t x = 0, y = 0;
    std::uint32_t triangle = 0;
    double weights[3] = {0, 0, 0};
    double point[3] = {0, 0, 0};
};

// Up to `count` covered texels drawn at random (all of them when count is 0
// or larger than their number), those of target meshes `keep` accepts.
inline std::vector<CoveredTexel> coveredTexels(const JoinedMeshes& target, std::uint64_t width, std::uint64_t height,
                                               std::size_t count,
                                               const std::function<bool(std::uint32_t)>& keep = nullptr) {
    const std::vector<std::uint32_t> cover = tsntest::texelCoverage(target.uvs, target.uvIndices, width, height);
    std::vector<std::uint32_t> candidates;
    for (std::size_t i = 0; i < cover.size(); ++i)
        if (cover[i] != tsntest::kUncovered && (!keep || keep(target.meshOf[cover[i]])))
            candidates.push_back(std::uint32_t(i));
    if (count > 0 && count < candidates.size()) {
        std::mt19937 random(11);
        std::shuffle(candidates.begin(), candidates.end(), random);
        candidates.resize(count);
    }
    std::vector<CoveredTexel> texels;
    for (std::uint32_t i : candidates) {
        CoveredTexel texel;
        texel.x = i % width;
        texel.y = i / width;
        texel.triangle = cover[i];
        tsntest::uvWeights(target.uvs, target.uvIndices, texel.triangle, (double(texel.x) + 0.5) / double(width),
                           (double(texel.y) + 0.5) / double(height), texel.weights);
        interpolateCorners(target.positions, target.indices, texel.triangle, texel.weights, 3, texel.point);
        texels.push_back(texel);
    }
    return texels;
}

// PSNR in dB of the baked base colour's first three channels against the
// source's, over the given texels.
inline double baseColourPsnr(const tsn::TextureView& baked, const std::vector<CoveredTexel>& texels,
                             const SourceAppearance& source) {
    double squared = 0.0;
    for (const CoveredTexel& texel : texels) {
        double expected[3], actual[4];
        source.baseColour(source.closest(texel.point), expected);
        tsntest::readTexel(baked, texel.x, texel.y, actual);
        for (int k = 0; k < 3; ++k) squared += (actual[k] - expected[k]) * (actual[k] - expected[k]);
    }
    return tsntest::psnrFromMeanSquaredError(squared / double(3 * std::max<std::size_t>(texels.size(), 1)));
}

struct AngleStatistics {
    double mean = 0.0, p95 = 0.0;
};

// Angles between the baked tangent-space normals, decoded in the target's
// interpolated tangent frame, and the source's normals at the closest points.
inline AngleStatistics normalAngles(const tsn::TextureView& baked, const std::vector<CoveredTexel>& texels,
                                    const JoinedMeshes& target, const SourceAppearance& source) {
    std::vector<double> angles;
    for (const CoveredTexel& texel : texels) {
        double encoded[4], T[3], B[3], N[3], decoded[3], reference[3];
        tsntest::readTexel(baked, texel.x, texel.y, encoded);
        interpolateCorners(target.tangents, target.tangentIndices, texel.triangle, texel.weights, 3, T);
        interpolateCorners(target.bitangents, target.tangentIndices, texel.triangle, texel.weights, 3, B);
        interpolateCorners(target.normals, target.normalIndices, texel.triangle, texel.weights, 3, N);
        for (int k = 0; k < 3; ++k) {
            const double x = encoded[0] / 255.0 * 2 - 1, y = encoded[1] / 255.0 * 2 - 1, z = encoded[2] / 255.0 * 2 - 1;
            decoded[k] = x * T[k] + y * B[k] + z * N[k];
        }
        source.normal(source.closest(texel.point), reference);
        angles.push_back(angleBetweenDegrees(decoded, reference));
    }
    AngleStatistics stats;
    if (angles.empty()) return stats;
    std::sort(angles.begin(), angles.end());
    for (double a : angles) stats.mean += a;
    stats.mean /= double(angles.size());
    stats.p95 = angles[std::size_t(0.95 * double(angles.size() - 1))];
    return stats;
}

} // namespace tsnx::testing
