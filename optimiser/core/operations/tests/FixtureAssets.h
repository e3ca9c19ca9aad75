#pragma once
// Assets of the operations' scenario tests: committed fixtures read through
// the registered file format of their extension (a missing format or a
// failed import fails the test), and meshes built from boxes and spheres.
#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "registry/FileFormatRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace tsnx::test {

inline std::uint32_t appendVertex(tsnx::Mesh& mesh, double x, double y, double z) {
    const double p[3] = {x, y, z};
    mesh.positions->append(p, 3);
    return std::uint32_t(mesh.positions->size() / 3 - 1);
}

inline void appendTriangle(tsnx::Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    for (std::uint32_t i : {a, b, c}) mesh.indices.push_back(i);
}

// A closed UV sphere around (cx, cy, cz), outward facing, poles on the y
// axis; returns the number of its first vertex (the top pole).
// The unit cube [0, 1]^3 as twelve outward-facing triangles (area 6).
inline std::shared_ptr<tsnx::Mesh> unitCubeMesh() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int i = 0; i < 8; ++i) appendVertex(*mesh, i & 1, (i >> 1) & 1, (i >> 2) & 1);
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        appendTriangle(*mesh, q[0], q[1], q[2]);
        appendTriangle(*mesh, q[0], q[2], q[3]);
    }
    return mesh;
}

inline std::uint32_t appendSphere(tsnx::Mesh& mesh, double cx, double cy, double cz, double radius, int rings,
                                  int segments) {
    const double pi = 3.141592653589793;
    const std::uint32_t top = appendVertex(mesh, cx, cy + radius, cz);
    for (int r = 1; r < rings; ++r) {
        const double theta = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * pi * s / segments;
            appendVertex(mesh, cx + radius * std::sin(theta) * std::cos(phi), cy + radius * std::cos(theta),
                         cz + radius * std::sin(theta) * std::sin(phi));
        }
    }
    const std::uint32_t bottom = appendVertex(mesh, cx, cy - radius, cz);
    auto at = [&](int r, int s) { return top + 1 + std::uint32_t((r - 1) * segments + (s % segments)); };
    for (int s = 0; s < segments; ++s) {
        appendTriangle(mesh, top, at(1, s + 1), at(1, s));
        appendTriangle(mesh, bottom, at(rings - 1, s), at(rings - 1, s + 1));
        for (int r = 1; r + 1 < rings; ++r) {
            appendTriangle(mesh, at(r, s), at(r, s + 1), at(r + 1, s));
            appendTriangle(mesh, at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
        }
    }
    return top;
}

inline tsnx::Asset readFixture(const std::string& path) {
    tsnx::registerFileFormats();
    tsnx::Asset asset;
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension(path);
    EXPECT_NE(format, nullptr) << path;
    if (format) {
        EXPECT_EQ(tsnx::importAsset(*format, path, asset).code(), 0) << path;
    }
    return asset;
}

} // namespace tsnx::test
