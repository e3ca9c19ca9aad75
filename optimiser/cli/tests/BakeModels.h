#pragma once
// Generated models for the bake command's runs:
// - scanField: a noisy height field over [0, 2] x [0, 1] with vertex normals
//   from its own heights and planar UVs (u = x / 2, v = y), optionally with
//   a procedural base-colour texture made of low-frequency sines (no
//   feature narrower than 40 texels at 2048^2); a coarse grid of the same
//   surface stands for a scan's low-resolution version;
// - cup: a closed cup (outer wall, rim, inner wall, inner floor and base),
//   concave inside, with per-face-ring normals and no UVs;
// - texturedBoxes: boxes with face UVs laid out without overlap, each mesh
//   with its own textured material; the UVs of chosen meshes can be left out.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"
#include "testsupport/BoxModels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace tsnx::test {

// A repeatable value in [-1, 1] for a grid point.
inline double fieldNoise(int x, int y) {
    std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return double(h % 20001u) / 10000.0 - 1.0;
}

// The smooth part of the scanned surface.
inline double fieldHeight(double x, double y) {
    constexpr double pi = std::numbers::pi;
    return 0.06 * std::sin(2 * pi * 0.75 * x) * std::cos(2 * pi * y) + 0.02 * std::sin(2 * pi * (1.5 * x + 0.5 * y));
}

// The base colour of the scan at (u, v), each channel in [0.1, 0.9].
inline std::array<double, 3> fieldColour(double u, double v) {
    constexpr double pi = std::numbers::pi;
    return {0.5 + 0.25 * std::sin(2 * pi * (3 * u + 2 * v)) + 0.15 * std::cos(2 * pi * 11 * u),
            0.5 + 0.3 * std::cos(2 * pi * 5 * v + 0.4) + 0.1 * std::sin(2 * pi * (17 * u - 9 * v)),
            0.5 + 0.2 * std::sin(2 * pi * 7 * u) * std::cos(2 * pi * 4 * v) + 0.2 * std::sin(2 * pi * 25 * v)};
}

inline std::shared_ptr<Texture> fieldTexture(int side) {
    auto texture = std::make_shared<Texture>(std::uint64_t(side), std::uint64_t(side), tsn::RGB8);
    tsn::TextureView& view = texture->image->image();
    auto* bytes = static_cast<std::uint8_t*>(view.data);
    for (int y = 0; y < side; ++y) {
        // Logical row y holds v = (y + 0.5) / side whatever the storage order.
        const int row = view.directRows ? y : side - 1 - y;
        for (int x = 0; x < side; ++x) {
            const auto c = fieldColour((x + 0.5) / side, (y + 0.5) / side);
            for (int k = 0; k < 3; ++k)
                bytes[3 * (std::size_t(row) * std::size_t(side) + std::size_t(x)) + std::size_t(k)] =
                    std::uint8_t(std::lround(255.0 * c[std::size_t(k)]));
        }
    }
    return texture;
}

// (2 rows + 1) x (rows + 1) vertices, 4 rows^2 triangles. noise is the
// amplitude of the heights' grid noise; textureSide 0 gives no texture.
inline Asset scanField(int rows, double noise, int textureSide) {
    const int columns = 2 * rows;
    auto mesh = std::make_shared<Mesh>();
    tsn::DoubleVector uvs;
    std::vector<double> heights(std::size_t((columns + 1) * (rows + 1)));
    auto at = [&](int i, int j) -> double& { return heights[std::size_t(j * (columns + 1) + i)]; };
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const double x = 2.0 * i / columns, y = double(j) / rows;
            at(i, j) = fieldHeight(x, y) + noise * fieldNoise(i, j);
            const double p[3] = {x, y, at(i, j)};
            mesh->positions->append(p, 3);
            const double uv[2] = {x / 2.0, y};
            uvs.append(uv, 2);
        }
    // Normals from central differences of the grid heights (one-sided at the border).
    const double dx = 2.0 / columns, dy = 1.0 / rows;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, columns);
            const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, rows);
            const double hx = (at(i1, j) - at(i0, j)) / ((i1 - i0) * dx);
            const double hy = (at(i, j1) - at(i, j0)) / ((j1 - j0) * dy);
            const double l = std::sqrt(hx * hx + hy * hy + 1.0);
            const double n[3] = {-hx / l, -hy / l, 1.0 / l};
            mesh->normals.append(n, 3);
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const std::uint32_t a = std::uint32_t(j * (columns + 1) + i), b = a + 1,
                                c = a + std::uint32_t(columns + 1), d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
        }
    mesh->normalIndices = mesh->indices;
    mesh->uvSets.push_back(uvs);
    mesh->uvIndexSets.push_back(mesh->indices);
    Asset asset;
    asset.meshes.push_back(mesh);
    auto material = std::make_shared<Material>();
    material->name = "scan";
    if (textureSide > 0) material->setTexture(BaseColor, fieldTexture(textureSide), 0, TextureTransform{});
    mesh->setMaterial(asset.addMaterial(material));
    placeEachMesh(asset);
    return asset;
}

// The cup's profile, from the centre of the base out, up the outer wall,
// over the rim and down the inner wall to the centre of the inner floor:
// radius and height of each point.
// The cup is four times as tall as it is wide inside, so that most of the
// inner floor lies within a tenth of its height from the inner wall.
inline constexpr double kCupProfile[][2] = {{0.0, 0.0}, {0.5, 0.0}, {0.5, 2.0}, {0.42, 2.0}, {0.42, 0.2}, {0.0, 0.2}};
inline constexpr double kCupFloorHeight = 0.2, kCupRimHeight = 2.0, kCupInnerRadius = 0.42;

// The profile revolved about the y axis in segments steps; every profile
// segment but the base is split into `split` rings. The two centres are
// single vertices, so the surface is closed. Each profile segment has its
// own normals (outward, which is into the cup's hollow on the inner wall and
// floor); with smoothNormals every vertex has one normal instead, the mean
// of its corners' normals.
inline Asset cup(int segments, int split, bool smoothNormals = false) {
    constexpr double pi = std::numbers::pi;
    auto mesh = std::make_shared<Mesh>();
    constexpr int profilePoints = int(std::size(kCupProfile));
    // Points along the profile: the two centres, and the rings in between.
    struct Ring {
        double radius, height;
        int segment; // profile segment it lies on (its start for a corner)
    };
    std::vector<Ring> rings;
    for (int s = 1; s + 1 < profilePoints; ++s) {
        for (int k = 0; k < split; ++k) {
            const double t = double(k) / split;
            rings.push_back({kCupProfile[s][0] + t * (kCupProfile[s + 1][0] - kCupProfile[s][0]),
                             kCupProfile[s][1] + t * (kCupProfile[s + 1][1] - kCupProfile[s][1]), s});
        }
    }
    const std::uint32_t bottomCentre = 0;
    const double bottom[3] = {0.0, 0.0, 0.0};
    mesh->positions->append(bottom, 3);
    for (const Ring& ring : rings)
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            const double p[3] = {ring.radius * std::cos(phi), ring.height, ring.radius * std::sin(phi)};
            mesh->positions->append(p, 3);
        }
    const std::uint32_t topCentre = std::uint32_t(mesh->positions->size() / 3);
    const double top[3] = {0.0, kCupFloorHeight, 0.0};
    mesh->positions->append(top, 3);
    auto vertex = [&](std::size_t ring, int k) {
        return std::uint32_t(1 + ring * std::size_t(segments) + std::size_t((k + segments) % segments));
    };
    // Normals: one per profile segment and angle step (the segment's
    // outward normal in the plane of that angle).
    auto normalIndex = [&](int profileSegment, int k) {
        return std::uint32_t(profileSegment * segments + (k + segments) % segments);
    };
    for (int s = 0; s + 1 < profilePoints; ++s) {
        const double dr = kCupProfile[s + 1][0] - kCupProfile[s][0], dh = kCupProfile[s + 1][1] - kCupProfile[s][1];
        const double l = std::sqrt(dr * dr + dh * dh);
        // Walking the profile outwards-up-inwards, the outside is to the right.
        const double nr = dh / l, nh = -dr / l;
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            const double n[3] = {nr * std::cos(phi), nh, nr * std::sin(phi)};
            mesh->normals.append(n, 3);
        }
    }
    auto triangle = [&](std::array<std::uint32_t, 3> v, std::array<std::uint32_t, 3> n) {
        for (int c = 0; c < 3; ++c) {
            mesh->indices.push_back(v[std::size_t(c)]);
            mesh->normalIndices.push_back(n[std::size_t(c)]);
        }
    };
    // Triangles wind counter-clockwise seen from outside: with the angle
    // running from +x towards +z, the base (seen from below) is fanned
    // k -> k + 1.
    const int last = profilePoints - 2;
    for (int k = 0; k < segments; ++k)
        triangle({bottomCentre, vertex(0, k), vertex(0, k + 1)}, {normalIndex(0, k), normalIndex(0, k), normalIndex(0, k + 1)});
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
        const int s = rings[r].segment;
        for (int k = 0; k < segments; ++k) {
            const auto a = vertex(r, k), b = vertex(r, k + 1), c = vertex(r + 1, k), d = vertex(r + 1, k + 1);
            const auto na = normalIndex(s, k), nb = normalIndex(s, k + 1);
            triangle({a, c, b}, {na, na, nb});
            triangle({b, c, d}, {nb, na, nb});
        }
    }
    const std::size_t lastRing = rings.size() - 1;
    for (int k = 0; k < segments; ++k)
        triangle({topCentre, vertex(lastRing, k + 1), vertex(lastRing, k)},
                 {normalIndex(last, k), normalIndex(last, k + 1), normalIndex(last, k)});
    if (smoothNormals) {
        tsn::DoubleVector sums(mesh->positions->size(), 0.0);
        for (std::size_t c = 0; c < mesh->indices.size(); ++c)
            for (std::size_t k = 0; k < 3; ++k)
                sums[3 * mesh->indices[c] + k] += mesh->normals[3 * mesh->normalIndices[c] + k];
        for (std::size_t v = 0; v < sums.size(); v += 3) {
            const double l = std::sqrt(sums[v] * sums[v] + sums[v + 1] * sums[v + 1] + sums[v + 2] * sums[v + 2]);
            for (std::size_t k = 0; k < 3; ++k) sums[v + k] /= l;
        }
        mesh->normals = sums;
        mesh->normalIndices = mesh->indices;
    }
    Asset asset;
    asset.meshes.push_back(mesh);
    auto material = std::make_shared<Material>();
    material->name = "cup";
    mesh->setMaterial(asset.addMaterial(material));
    placeEachMesh(asset);
    return asset;
}

// A small texture of sines, different for each seed.
inline std::shared_ptr<Texture> boxTexture(int side, int seed) {
    constexpr double pi = std::numbers::pi;
    auto texture = std::make_shared<Texture>(std::uint64_t(side), std::uint64_t(side), tsn::RGB8);
    auto* bytes = static_cast<std::uint8_t*>(texture->image->image().data);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = (x + 0.5) / side, v = (y + 0.5) / side;
            const double c[3] = {0.5 + 0.4 * std::sin(2 * pi * (2 * u + seed * 0.3)), 0.5 + 0.4 * std::cos(2 * pi * 3 * v),
                                 0.5 + 0.3 * std::sin(2 * pi * (u + 2 * v + seed))};
            for (int k = 0; k < 3; ++k)
                bytes[3 * std::size_t(y * side + x) + std::size_t(k)] = std::uint8_t(std::lround(255.0 * c[k]));
        }
    return texture;
}

// count boxes side by side along x, each with its own textured material;
// meshes listed in withoutUVs get no UVs.
inline Asset texturedBoxes(int count, const std::vector<int>& withoutUVs = {}) {
    Asset asset;
    for (int m = 0; m < count; ++m) {
        const bool uvless = std::find(withoutUVs.begin(), withoutUVs.end(), m) != withoutUVs.end();
        auto mesh = box({1.5 * m, 0.0, 0.0}, {1.5 * m + 1.0, 1.0, 1.0}, !uvless);
        auto material = std::make_shared<Material>();
        material->name = "box" + std::to_string(m);
        if (!uvless) material->setTexture(BaseColor, boxTexture(64, m), 0, TextureTransform{});
        asset.meshes.push_back(mesh);
        mesh->setMaterial(asset.addMaterial(material));
    }
    placeEachMesh(asset);
    return asset;
}

} // namespace tsnx::test
