#pragma once
// Quality measures of a UV layout over a triangle mesh, the same routine for
// our atlas and for the reference one: chart count, packing coverage, L2 and
// L-infinity stretch (Sander et al. 2001, normalised by the ratio of UV to
// surface area so that a uniform scale does not change them), triangles that
// are flipped against their chart's majority and triangles of zero UV area.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace atlasquality {

// One layout: triangles over UV vertices, each UV vertex tied to the surface
// vertex it stands for.
struct Layout {
    std::vector<std::uint32_t> uvIndices;      // three per triangle
    std::vector<double> uvs;                   // u, v pairs
    std::vector<std::uint32_t> sourceVertices; // per UV vertex, index into positions / 3
};

struct Quality {
    std::size_t charts = 0;
    double coverage = 0.0; // sum of absolute UV triangle areas
    double l2 = 0.0;
    double lInf = 0.0;
    std::size_t flipped = 0;
    std::size_t zeroArea = 0;
};

// Positions: any indexable container of doubles, x, y, z per vertex.
template <typename Positions>
Quality measureLayout(const Layout& layout, const Positions& positions) {
    Quality q;
    const std::size_t uvCount = layout.uvs.size() / 2, triangles = layout.uvIndices.size() / 3;
    // Charts: connected components over shared UV vertices.
    std::vector<std::size_t> parent(uvCount);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    for (std::size_t t = 0; t < triangles; ++t) {
        parent[find(layout.uvIndices[3 * t + 1])] = find(layout.uvIndices[3 * t]);
        parent[find(layout.uvIndices[3 * t + 2])] = find(layout.uvIndices[3 * t]);
    }
    std::vector<double> signedAreas(triangles);
    std::vector<long> balance(uvCount, 0); // per chart root: positive minus negative triangles
    double surface = 0.0, stretchSum = 0.0, maxGamma = 0.0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const double* uv[3];
        const double* p[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = layout.uvIndices[3 * t + k];
            uv[k] = &layout.uvs[2 * i];
            p[k] = &positions[3 * std::size_t(layout.sourceVertices[i])];
        }
        const double s1 = uv[0][0], t1 = uv[0][1], s2 = uv[1][0], t2 = uv[1][1], s3 = uv[2][0], t3 = uv[2][1];
        const double twiceUV = (s2 - s1) * (t3 - t1) - (s3 - s1) * (t2 - t1);
        signedAreas[t] = 0.5 * twiceUV;
        q.coverage += 0.5 * std::abs(twiceUV);
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                     cz = e1[0] * e2[1] - e1[1] * e2[0];
        const double area3 = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
        surface += area3;
        if (twiceUV == 0.0) {
            ++q.zeroArea;
            continue;
        }
        balance[find(layout.uvIndices[3 * t])] += twiceUV > 0.0 ? 1 : -1;
        // Columns of the Jacobian of the map from UV to the surface.
        double ss[3], st[3];
        for (int k = 0; k < 3; ++k) {
            ss[k] = (p[0][k] * (t2 - t3) + p[1][k] * (t3 - t1) + p[2][k] * (t1 - t2)) / twiceUV;
            st[k] = (p[0][k] * (s3 - s2) + p[1][k] * (s1 - s3) + p[2][k] * (s2 - s1)) / twiceUV;
        }
        const double a = ss[0] * ss[0] + ss[1] * ss[1] + ss[2] * ss[2];
        const double b = ss[0] * st[0] + ss[1] * st[1] + ss[2] * st[2];
        const double c = st[0] * st[0] + st[1] * st[1] + st[2] * st[2];
        stretchSum += area3 * (a + c) / 2.0;
        maxGamma = std::max(maxGamma, std::sqrt(((a + c) + std::sqrt((a - c) * (a - c) + 4 * b * b)) / 2.0));
    }
    std::vector<bool> used(uvCount, false);
    for (std::uint32_t i : layout.uvIndices) used[i] = true;
    for (std::size_t v = 0; v < uvCount; ++v) q.charts += used[v] && find(v) == v;
    for (std::size_t t = 0; t < triangles; ++t) {
        if (signedAreas[t] == 0.0) continue;
        const long majority = balance[find(layout.uvIndices[3 * t])];
        // A tie counts the negative half as flipped.
        q.flipped += (signedAreas[t] > 0.0) ? majority < 0 : majority >= 0;
    }
    if (surface > 0.0) {
        const double factor = std::sqrt(q.coverage / surface);
        q.l2 = std::sqrt(stretchSum / surface) * factor;
        q.lInf = maxGamma * factor;
    }
    return q;
}

} // namespace atlasquality
