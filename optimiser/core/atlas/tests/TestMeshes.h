#pragma once
// Small generated meshes for the atlas tests.
#include <array>
#include <cmath>
#include <cstdint>

#include "base/ArrayHandles.h"

namespace atlastest {

struct TestMesh {
    tsn::UIntVector indices;
    tsn::DoubleVector positions;
    std::size_t vertexCount() const { return positions.size() / 3; }
};

// A flat grid of nx x ny quads in z = 0, two counter-clockwise triangles per
// quad; quad q owns triangles 2q and 2q + 1.
inline TestMesh quadGrid(int nx, int ny, double size = 1.0) {
    TestMesh mesh;
    for (int y = 0; y <= ny; ++y) {
        for (int x = 0; x <= nx; ++x) {
            mesh.positions.push_back(size * x / nx);
            mesh.positions.push_back(size * y / ny);
            mesh.positions.push_back(0.0);
        }
    }
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(x + (nx + 1) * y);
            const std::uint32_t w = v + static_cast<std::uint32_t>(nx + 1);
            for (std::uint32_t i : {v, v + 1, w + 1, v, w + 1, w}) mesh.indices.push_back(i);
        }
    }
    return mesh;
}

// An open tube around the z axis (no caps), outward facing.
inline TestMesh tube(int around, int along, double radius = 1.0, double length = 2.0) {
    TestMesh mesh;
    const double twoPi = 6.283185307179586;
    for (int j = 0; j <= along; ++j) {
        for (int i = 0; i < around; ++i) {
            const double a = twoPi * i / around;
            mesh.positions.push_back(radius * std::cos(a));
            mesh.positions.push_back(radius * std::sin(a));
            mesh.positions.push_back(length * j / along);
        }
    }
    for (int j = 0; j < along; ++j) {
        for (int i = 0; i < around; ++i) {
            const std::uint32_t a = static_cast<std::uint32_t>(i + around * j);
            const std::uint32_t b = static_cast<std::uint32_t>((i + 1) % around + around * j);
            const std::uint32_t c = b + static_cast<std::uint32_t>(around), d = a + static_cast<std::uint32_t>(around);
            for (std::uint32_t k : {a, b, c, a, c, d}) mesh.indices.push_back(k);
        }
    }
    return mesh;
}

// The unit cube, 12 outward triangles.
inline TestMesh cube() {
    TestMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    mesh.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                    2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
    return mesh;
}

// A closed surface over a (u, v) grid wrapping in both directions: point(a, b)
// at a = 2 pi i / nu, b = 2 pi j / nv, two triangles per cell.
template <typename Point>
TestMesh wrappedGrid(int nu, int nv, Point point) {
    const double twoPi = 6.283185307179586;
    TestMesh mesh;
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const std::array<double, 3> p = point(twoPi * i / nu, twoPi * j / nv);
            for (double x : p) mesh.positions.push_back(x);
        }
    }
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const std::uint32_t a = i + nu * j, b = (i + 1) % nu + nu * j;
            const std::uint32_t c = (i + 1) % nu + nu * ((j + 1) % nv), d = i + nu * ((j + 1) % nv);
            for (std::uint32_t k : {a, b, c, a, c, d}) mesh.indices.push_back(k);
        }
    }
    return mesh;
}

// A torus with a bumpy tube, 2 nu nv triangles.
inline TestMesh bumpyTorus(int nu, int nv) {
    return wrappedGrid(nu, nv, [](double a, double b) {
        const double r = 0.35 + 0.04 * std::sin(7 * a) * std::sin(3 * b);
        return std::array<double, 3>{(1 + r * std::cos(b)) * std::cos(a), (1 + r * std::cos(b)) * std::sin(a),
                                     r * std::sin(b)};
    });
}

} // namespace atlastest
