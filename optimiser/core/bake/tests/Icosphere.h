/*
 * Starts from the twelve corners and twenty faces of an icosahedron and splits every face into
 * four per level, pushing new points out to the unit sphere. The UV function then reads the
 * finished mesh, picks a chart for each face and emits indices in face order, so they line up with
 * the mesh's own corners.
 */
#pragma once
// Subdivided icospheres for the bake scenes: unit-sphere vertices and
// counter-clockwise (outward-facing) triangles, and a cube-projected UV
// layout (each triangle on the cube face of its centroid's dominant axis,
// six charts in a 3 x 2 grid).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tsn::test {

struct Icosphere {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<std::uint32_t, 3>> faces;
};

// Gives 20 * 4^levels faces; zero levels return the plain icosahedron.
inline Icosphere makeIcosphere(int levels) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    Icosphere s;
    s.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    s.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9},  {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6},  {3, 6, 8},
               {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    auto normalise = [](std::array<double, 3> p) {
        const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return std::array<double, 3>{p[0] / l, p[1] / l, p[2] / l};
    };
    for (auto& p : s.points) p = normalise(p);
    for (int level = 0; level < levels; ++level) {
        // Neighbouring faces walk a shared edge in opposite directions, so the key is the sorted
        // pair and both get the same midpoint. One level on 20 faces makes 60 requests for 30
        // edges, taking 12 points to 42.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middle;
        auto mid = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            // The size is read before the push below, so it is the index the new point will get.
            auto [it, added] = middle.emplace(key, std::uint32_t(s.points.size()));
            if (added) {
                s.points.push_back(normalise({s.points[a][0] + s.points[b][0], s.points[a][1] + s.points[b][1],
                                              s.points[a][2] + s.points[b][2]}));
            }
            return it->second;
        };
        std::vector<std::array<std::uint32_t, 3>> finer;
        finer.reserve(s.faces.size() * 4);
        for (const auto& f : s.faces) {
            const std::uint32_t ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
            // The corner triangles and the middle one keep the parent's winding, so faces stay
            // outward.
            finer.push_back({f[0], ab, ca});
            finer.push_back({f[1], bc, ab});
            finer.push_back({f[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        s.faces = std::move(finer);
    }
    return s;
}

// UV vertices (u, v, 0 each) and three UV indices per face of the
// cube-projected layout.
inline void cubeProjectUVs(const Icosphere& s, std::vector<double>& uvs, std::vector<std::uint32_t>& uvIndices) {
    std::map<std::pair<std::uint32_t, int>, std::uint32_t> uvOf; // (vertex, chart)
    for (const auto& f : s.faces) {
        // The sum is never divided by three, since only its signs and the order of its magnitudes
        // matter.
        double centroid[3] = {0, 0, 0};
        for (std::uint32_t v : f)
            for (int i = 0; i < 3; ++i) centroid[i] += s.points[v][i];
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(centroid[i]) > std::fabs(centroid[axis])) axis = i;
        const int chart = 2 * axis + (centroid[axis] < 0 ? 1 : 0);
        const double cellU = double(chart % 3) / 3.0, cellV = double(chart / 3) / 2.0;
        for (std::uint32_t v : f) {
            // Keyed by chart as well as vertex: a vertex whose faces fall in two charts gets a UV
            // vertex in each, which makes the chart border a seam.
            auto [it, added] = uvOf.emplace(std::make_pair(v, chart), std::uint32_t(uvs.size() / 3));
            if (added) {
                const auto& p = s.points[v];
                // A face goes by its centroid, so a corner may reach past the cube edge; the clamp
                // below holds it at 0.05 to 0.95 of the cell. Chart 3 (negative y) starts at (0,
                // 0.5), and a = 1 there gives u = 0.95 / 3. The axis sign is dropped, so charts of
                // negative sides are mirrored.
                const double a = p[(axis + 1) % 3] / std::fabs(p[axis]), b = p[(axis + 2) % 3] / std::fabs(p[axis]);
                uvs.push_back(cellU + (0.5 + 0.45 * std::clamp(a, -1.0, 1.0)) / 3.0);
                uvs.push_back(cellV + (0.5 + 0.45 * std::clamp(b, -1.0, 1.0)) / 2.0);
                uvs.push_back(0.0);
            }
            uvIndices.push_back(it->second);
        }
    }
}

} // namespace tsn::test
