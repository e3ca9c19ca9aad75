#include "DecimationFixtures.h"

#include <array>
#include <cmath>

namespace decimationtest {

SeamSphere makeSeamSphere(int rings, int segments, double noise, bool polesOnAxis) {
    SeamSphere s;
    const double pi = 3.14159265358979323846;
    auto at = [&](int r, int k) { return std::uint32_t(r * (segments + 1) + k); };
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings;
        for (int k = 0; k <= segments; ++k) {
            const int kk = k % segments;
            const double phi = 2 * pi * kk / segments;
            // Deterministic bumps keep the surface from being a perfect sphere.
            const double bump = 1.0 + noise * std::sin(13.0 * r + 7.0 * kk) * std::sin(theta);
            // The poles exactly on the axis, so that their copies coincide.
            const bool pole = polesOnAxis && (r == 0 || r == rings);
            const double st = pole ? 0.0 : std::sin(theta);
            const double ct = pole ? (r == 0 ? 1.0 : -1.0) : std::cos(theta);
            const double n[3] = {st * std::cos(phi), st * std::sin(phi), ct};
            const double p[3] = {bump * n[0], bump * n[1], bump * n[2]};
            s.positions.append(p, 3);
            s.normals.append(n, 3);
            s.uvs.push_back(double(k) / segments);
            s.uvs.push_back(double(r) / rings);
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            const std::uint32_t a = at(r, k), b = at(r + 1, k), c = at(r + 1, k + 1), d = at(r, k + 1);
            const double label = std::cos(2 * pi * (k + 0.5) / segments) >= 0.0 ? 0 : 1;
            if (r != 0) {
                s.indices.push_back(a), s.indices.push_back(b), s.indices.push_back(d);
                s.labels.push_back(std::uint32_t(label));
            }
            if (r != rings - 1) {
                s.indices.push_back(d), s.indices.push_back(b), s.indices.push_back(c);
                s.labels.push_back(std::uint32_t(label));
            }
        }
    }
    return s;
}

PlainMesh makeNearlyWeldedPoleSphere(int rings, int segments) {
    PlainMesh m;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings;
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            const double radius = 1 + 0.1 * std::sin(3 * phi) * std::sin(theta);
            const double p[3] = {radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                                 radius * std::sin(theta) * std::sin(phi)};
            m.positions.append(p, 3);
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            const std::uint32_t a = std::uint32_t(r * segments + k), b = std::uint32_t(r * segments + (k + 1) % segments);
            const std::uint32_t c = a + std::uint32_t(segments), d = b + std::uint32_t(segments);
            for (std::uint32_t v : {a, c, b, b, c, d}) m.indices.push_back(v);
        }
    }
    return m;
}

std::size_t countOpenPositionEdges(const tsn::DoubleVector& positions, const tsn::UIntVector& indices) {
    std::map<std::array<double, 3>, std::uint32_t> ids;
    std::vector<std::uint32_t> id(positions.size() / 3);
    for (std::size_t v = 0; v < id.size(); ++v) {
        const std::array<double, 3> p = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
        id[v] = ids.emplace(p, std::uint32_t(ids.size())).first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (std::size_t t = 0; t < indices.size() / 3; ++t) {
        for (int k = 0; k < 3; ++k) {
            std::uint32_t a = id[indices[3 * t + k]], b = id[indices[3 * t + (k + 1) % 3]];
            if (a > b) std::swap(a, b);
            ++uses[{a, b}];
        }
    }
    std::size_t open = 0;
    for (const auto& [edge, count] : uses)
        if (count != 2) ++open;
    return open;
}

bool indicesInRange(const tsn::DoubleVector& positions, const tsn::UIntVector& indices) {
    if (indices.size() % 3) return false;
    for (std::uint32_t i : indices)
        if (i >= positions.size() / 3) return false;
    return true;
}

} // namespace decimationtest
