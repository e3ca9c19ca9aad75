#pragma once
// Small scenes for the ray-casting tests: meshes that own their arrays and
// the core mesh lists that view them.
#include "base/HandleLists.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tsn::test {

struct OwnedMesh {
    UIntVector indices;
    DoubleVector positions;
};

struct TestScene {
    std::vector<std::unique_ptr<OwnedMesh>> owned;
    MeshRecordList meshes;
    InstanceRecordList instances;

    // Adds a mesh (shown by no instance yet) and returns its index.
    int addMesh(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
        auto mesh = std::make_unique<OwnedMesh>();
        for (double p : positions) mesh->positions.push_back(p);
        for (std::uint32_t i : indices) mesh->indices.push_back(i);
        MeshRecord record;
        record.positions = &mesh->positions;
        record.indices = &mesh->indices;
        owned.push_back(std::move(mesh));
        meshes.append(record);
        return int(meshes.size() - 1);
    }
    void addInstance(int mesh, const double* transform = nullptr) {
        InstanceRecord record;
        record.meshIndex = mesh;
        if (transform) {
            for (int k = 0; k < 16; ++k) record.transform[k] = transform[k];
        }
        instances.append(record);
    }
    // A mesh shown once with the identity.
    int addShown(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
        const int mesh = addMesh(positions, indices);
        addInstance(mesh);
        return mesh;
    }
};

// An axis-aligned box with outward-facing triangles (counter-clockwise seen
// from outside), twelve triangles.
inline void boxArrays(const double lo[3], const double hi[3], std::vector<double>& positions,
                      std::vector<std::uint32_t>& indices) {
    positions.clear();
    for (int k = 0; k < 8; ++k) {
        positions.push_back(k & 1 ? hi[0] : lo[0]);
        positions.push_back(k & 2 ? hi[1] : lo[1]);
        positions.push_back(k & 4 ? hi[2] : lo[2]);
    }
    indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
}

// A UV sphere of the given radius about the centre, outward facing.
inline void sphereArrays(double radius, const double centre[3], int rings, int segments,
                         std::vector<double>& positions, std::vector<std::uint32_t>& indices) {
    positions.clear();
    indices.clear();
    const double pi = 3.141592653589793;
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * pi * s / segments;
            positions.push_back(centre[0] + radius * std::sin(theta) * std::cos(phi));
            positions.push_back(centre[1] + radius * std::cos(theta));
            positions.push_back(centre[2] + radius * std::sin(theta) * std::sin(phi));
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto a = std::uint32_t(r * segments + s);
            const auto b = std::uint32_t(r * segments + (s + 1) % segments);
            const auto c = std::uint32_t((r + 1) * segments + s);
            const auto d = std::uint32_t((r + 1) * segments + (s + 1) % segments);
            if (r > 0) indices.insert(indices.end(), {a, b, c});
            if (r + 1 < rings) indices.insert(indices.end(), {b, d, c});
        }
    }
}

} // namespace tsn::test

#include "geometry/EmbreeScene.h"

namespace tsn::test {

// Appends a mesh to merged arrays, the indices moved past the vertices
// already there.
inline void appendArrays(std::vector<double>& positions, std::vector<std::uint32_t>& indices,
                         const std::vector<double>& morePositions, const std::vector<std::uint32_t>& moreIndices) {
    const auto base = std::uint32_t(positions.size() / 3);
    positions.insert(positions.end(), morePositions.begin(), morePositions.end());
    for (std::uint32_t i : moreIndices) indices.push_back(base + i);
}

// A new committed scene of the arrays; returns its id.
inline std::uint32_t commitArrays(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
    const std::uint32_t id = newSceneId();
    UIntVector i;
    DoubleVector p;
    for (double v : positions) p.push_back(v);
    for (std::uint32_t v : indices) i.push_back(v);
    buildSceneFromArrays(i, p, id);
    return id;
}

// One face of an axis-aligned box as an n x n grid of outward quads; the
// cells for which skip(i, j) holds are left out (a window).
template <typename Skip>
void boxFaceGrid(int axis, double side, const double lo[3], const double hi[3], int n, Skip skip,
                 std::vector<double>& positions, std::vector<std::uint32_t>& indices) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const auto base = std::uint32_t(positions.size() / 3);
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            double p[3];
            p[axis] = side > 0 ? hi[axis] : lo[axis];
            p[u] = lo[u] + (hi[u] - lo[u]) * i / n;
            p[v] = lo[v] + (hi[v] - lo[v]) * j / n;
            positions.insert(positions.end(), p, p + 3);
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (skip(i, j)) continue;
            const auto a = base + std::uint32_t(j * (n + 1) + i);
            const auto b = a + 1;
            const auto c = a + std::uint32_t(n + 1);
            const auto d = c + 1;
            // u x v points along +axis: counter-clockwise seen from +axis.
            if (side > 0) {
                indices.insert(indices.end(), {a, b, d, a, d, c});
            } else {
                indices.insert(indices.end(), {a, d, b, a, c, d});
            }
        }
    }
}

} // namespace tsn::test
