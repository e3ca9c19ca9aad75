#pragma once
// Generated models for the decimation's command-line runs, each one mesh (or
// two) on identity nodes; the models with UVs carry a small texture:
// - seamGrid: a noisy height field over the unit square with one open border
//   and a UV seam down its middle column (the column's positions are shared,
//   its UVs are not);
// - twoMaterialSphere: a closed UV sphere whose seam meridian (longitude 0)
//   shares positions, with one material on the half of positive z and
//   another on the half of negative z, split along the meridians 0 and pi;
// - sharedBorderParts: two grids side by side that share the border x = 1;
// - texturedCylinder: a closed, gently bumped cylinder whose wall and two
//   caps are texture charts of their own, so that its vertices split along
//   a meridian seam and around both rims.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace tsnx::test {

// A repeatable value in [-1, 1] for a grid point.
inline double gridNoise(int x, int y) {
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h % 20001u) / 10000.0 - 1.0;
}

inline std::shared_ptr<Material> namedMaterial(const char* name) {
    auto material = std::make_shared<Material>();
    material->name = name;
    return material;
}

// A named material with a small base-colour texture on UV set 0: a model
// whose UVs no texture reads loses them in tools that drop unused
// attributes (gltfpack among them).
inline std::shared_ptr<Material> texturedMaterial(const char* name) {
    auto material = namedMaterial(name);
    auto texture = std::make_shared<Texture>(std::uint64_t(4), std::uint64_t(4), TextureImage::RGB8);
    auto* bytes = static_cast<std::uint8_t*>(texture->image->image().data);
    for (int k = 0; k < 4 * 4 * 3; ++k) bytes[k] = std::uint8_t(40 + 11 * k);
    material->setTexture(BaseColor, texture, 0, TextureTransform{});
    return material;
}

inline void placeMeshes(Asset& asset) {
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        Node node;
        node.meshIndex = std::int32_t(m);
        asset.root.children.push_back(node);
    }
}

// (n + 1) x (n + 1) vertices, 2 n^2 triangles; n even.
inline Asset seamGrid(int n) {
    auto mesh = std::make_shared<Mesh>();
    tsn::DoubleVector uvs;
    const int half = n / 2;
    // UV numbers: the left half's columns 0..half, then the right half's half..n.
    auto leftUV = [&](int x, int y) { return std::uint32_t(y * (half + 1) + x); };
    auto rightUV = [&](int x, int y) {
        return std::uint32_t((n + 1) * (half + 1) + y * (n - half + 1) + (x - half));
    };
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const double p[3] = {double(x) / n, double(y) / n, 0.05 / n * gridNoise(x, y)};
            mesh->positions->append(p, 3);
        }
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= half; ++x) {
            uvs.push_back(0.45 * x / half);
            uvs.push_back(double(y) / n);
        }
    for (int y = 0; y <= n; ++y)
        for (int x = half; x <= n; ++x) {
            uvs.push_back(0.55 + 0.45 * (x - half) / (n - half));
            uvs.push_back(double(y) / n);
        }
    tsn::UIntVector uvIndices;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1), d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
            const bool left = x < half;
            auto uv = [&](int ux, int uy) { return left ? leftUV(ux, uy) : rightUV(ux, uy); };
            for (std::uint32_t v : {uv(x, y), uv(x + 1, y), uv(x + 1, y + 1), uv(x, y), uv(x + 1, y + 1), uv(x, y + 1)})
                uvIndices.push_back(v);
        }
    mesh->uvSets.push_back(uvs);
    mesh->uvIndexSets.push_back(uvIndices);
    Asset asset;
    asset.meshes.push_back(mesh);
    mesh->materialIndex = asset.addMaterial(texturedMaterial("grid"));
    placeMeshes(asset);
    return asset;
}

// rows x columns quads between the poles (2 columns (rows - 1) triangles);
// columns even. Material "north" where z > 0, "south" where z < 0.
inline Asset twoMaterialSphere(int rows, int columns) {
    auto mesh = std::make_shared<Mesh>();
    tsn::DoubleVector uvs;
    const double pi = std::acos(-1.0);
    // Positions: the two poles, then rows - 1 rings of `columns` points.
    const double north[3] = {0, 1, 0}, south[3] = {0, -1, 0};
    mesh->positions->append(north, 3);
    mesh->positions->append(south, 3);
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double theta = pi * r / rows, phi = 2.0 * pi * c / columns;
            const double p[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            mesh->positions->append(p, 3);
        }
    // UVs: (columns + 1) per ring row 0..rows, column `columns` being the seam copy.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            uvs.push_back(double(c) / columns);
            uvs.push_back(double(r) / rows);
        }
    auto position = [&](int r, int c) -> std::uint32_t {
        if (r == 0) return 0;
        if (r == rows) return 1;
        return std::uint32_t(2 + (r - 1) * columns + (c % columns));
    };
    auto uv = [&](int r, int c) { return std::uint32_t(r * (columns + 1) + c); };
    tsn::UIntVector uvIndices;
    auto triangle = [&](int r0, int c0, int r1, int c1, int r2, int c2, int column) {
        for (auto [r, c] : {std::pair{r0, c0}, std::pair{r1, c1}, std::pair{r2, c2}}) {
            mesh->indices.push_back(position(r, c));
            uvIndices.push_back(uv(r, c));
        }
        // Columns 0 .. columns/2 - 1 lie at longitudes in (0, pi): z > 0.
        mesh->faceMaterials.push_back(column < columns / 2 ? 0u : 1u);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (r > 0) triangle(r, c, r + 1, c, r, c + 1, c);
            if (r + 1 < rows) triangle(r, c + 1, r + 1, c, r + 1, c + 1, c);
        }
    mesh->uvSets.push_back(uvs);
    mesh->uvIndexSets.push_back(uvIndices);
    Asset asset;
    asset.meshes.push_back(mesh);
    asset.addMaterial(texturedMaterial("north"));
    asset.addMaterial(texturedMaterial("south"));
    mesh->materialIndex = -1;
    placeMeshes(asset);
    return asset;
}

// Two n x n grids: the first over [0, 1] x [0, 1], the second over [1, 2] x
// [0, 1]; both hold the border x = 1 with the same n + 1 positions.
inline Asset sharedBorderParts(int n) {
    Asset asset;
    const std::int32_t material = asset.addMaterial(namedMaterial("parts"));
    for (int part = 0; part < 2; ++part) {
        auto mesh = std::make_shared<Mesh>();
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                const int gx = part * n + x;
                const double p[3] = {double(gx) / n, double(y) / n, 0.05 / n * gridNoise(gx, y)};
                mesh->positions->append(p, 3);
            }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1),
                                    d = c + 1;
                for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
            }
        mesh->materialIndex = material;
        asset.meshes.push_back(mesh);
    }
    placeMeshes(asset);
    return asset;
}

// A closed cylinder around the z axis from z = -1 to z = 1: segments x rows
// quads on the wall, whose radius is 1 + 0.08 sin(5 phi) (1 - z^2), and
// caps of capRings rings around a centre. Positions are shared; the UVs are
// not: the wall's chart fills [0, 1] x [0, 0.5] with its meridian at u = 0
// and u = 1, each cap is a planar projection into a half of [0, 1] x
// [0.5, 1].
inline Asset texturedCylinder(int segments, int rows, int capRings) {
    auto mesh = std::make_shared<Mesh>();
    tsn::DoubleVector uvs;
    tsn::UIntVector uvIndices;
    const double pi = std::acos(-1.0);
    for (int r = 0; r <= rows; ++r) {
        const double z = -1.0 + 2.0 * r / rows;
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            const double radius = 1.0 + 0.08 * std::sin(5 * phi) * (1.0 - z * z);
            const double p[3] = {radius * std::cos(phi), radius * std::sin(phi), z};
            mesh->positions->append(p, 3);
        }
        for (int k = 0; k <= segments; ++k) {
            uvs.push_back(double(k) / segments);
            uvs.push_back(0.5 * r / rows);
        }
    }
    auto wall = [&](int r, int k) { return std::uint32_t(r * segments + k % segments); };
    auto wallUV = [&](int r, int k) { return std::uint32_t(r * (segments + 1) + k); };
    auto triangle = [&](std::array<std::uint32_t, 3> corners, std::array<std::uint32_t, 3> uvCorners) {
        for (int k = 0; k < 3; ++k) {
            mesh->indices.push_back(corners[k]);
            uvIndices.push_back(uvCorners[k]);
        }
    };
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < segments; ++k) {
            triangle({wall(r, k), wall(r, k + 1), wall(r + 1, k + 1)}, {wallUV(r, k), wallUV(r, k + 1), wallUV(r + 1, k + 1)});
            triangle({wall(r, k), wall(r + 1, k + 1), wall(r + 1, k)}, {wallUV(r, k), wallUV(r + 1, k + 1), wallUV(r + 1, k)});
        }
    for (const int side : {0, 1}) {
        const double z = side ? 1.0 : -1.0, cu = side ? 0.75 : 0.25;
        const std::uint32_t centre = std::uint32_t(mesh->positions->size() / 3);
        const std::uint32_t centreUV = std::uint32_t(uvs.size() / 2);
        const double c[3] = {0.0, 0.0, z};
        mesh->positions->append(c, 3);
        uvs.push_back(cu);
        uvs.push_back(0.75);
        for (int ring = 1; ring <= capRings; ++ring) {
            for (int k = 0; k < segments; ++k) {
                const double phi = 2 * pi * k / segments, radius = double(ring) / capRings;
                const double x = radius * std::cos(phi), y = radius * std::sin(phi);
                if (ring < capRings) {
                    const double p[3] = {x, y, z};
                    mesh->positions->append(p, 3);
                }
                uvs.push_back(cu + 0.24 * x);
                uvs.push_back(0.75 + 0.24 * y);
            }
        }
        // The outermost ring is the wall's first or last row.
        auto cap = [&](int ring, int k) {
            return ring == capRings ? wall(side ? rows : 0, k) : centre + 1 + std::uint32_t((ring - 1) * segments + k % segments);
        };
        auto capUV = [&](int ring, int k) { return centreUV + 1 + std::uint32_t((ring - 1) * segments + k % segments); };
        auto facing = [&](std::array<int, 3> rings, std::array<int, 3> ks) {
            std::array<std::uint32_t, 3> v, t;
            for (int j = 0; j < 3; ++j) {
                v[j] = rings[j] == 0 ? centre : cap(rings[j], ks[j]);
                t[j] = rings[j] == 0 ? centreUV : capUV(rings[j], ks[j]);
            }
            if (!side) std::swap(v[1], v[2]), std::swap(t[1], t[2]);
            triangle(v, t);
        };
        for (int k = 0; k < segments; ++k) facing({0, 1, 1}, {0, k, k + 1});
        for (int ring = 1; ring < capRings; ++ring)
            for (int k = 0; k < segments; ++k) {
                facing({ring, ring + 1, ring + 1}, {k, k, k + 1});
                facing({ring, ring + 1, ring}, {k, k + 1, k + 1});
            }
    }
    mesh->uvSets.push_back(uvs);
    mesh->uvIndexSets.push_back(uvIndices);
    Asset asset;
    asset.meshes.push_back(mesh);
    mesh->materialIndex = asset.addMaterial(texturedMaterial("cylinder"));
    placeMeshes(asset);
    return asset;
}

} // namespace tsnx::test
