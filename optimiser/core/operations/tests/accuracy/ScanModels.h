#pragma once
// Generated models for the compaction's tests and benchmarks: a scan-like
// textured sphere and an untextured relief grid, both one mesh on one node.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

namespace tsnx::test {

// A closed sphere of 2 x columns x rows triangles whose radius carries
// random noise of 1 %, with latitude-longitude UVs and a noisy colour
// texture of side x side pixels (it compresses about as badly as a photo).
inline tsnx::Asset noisySphere(int columns, int rows, int side) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    auto mesh = std::make_shared<tsnx::Mesh>();
    tsn::DoubleVector uvs;
    const double pi = std::acos(-1.0);
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            // The poles and the seam (column 0 and column `columns`, apart
            // in UVs only) get exactly equal positions, so that the surface
            // is closed: sin(pi) and sin(2 pi) are not zero in doubles, and
            // a pole of distinct points would be a rim of slivers.
            const double theta = pi * r / rows, phi = c == columns ? 0.0 : 2.0 * pi * c / columns;
            const double ring = (r == 0 || r == rows) ? 0.0 : std::sin(theta);
            const double radius = (r == 0 || r == rows || c == 0 || c == columns) ? 1.0 : 1.0 + noise(random);
            const double p[3] = {radius * ring * std::cos(phi), radius * std::cos(theta),
                                 radius * ring * std::sin(phi)};
            mesh->positions->append(p, 3);
            uvs.push_back(double(c) / columns);
            uvs.push_back(double(r) / rows);
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t a = std::uint32_t(r * (columns + 1) + c), b = a + 1,
                                d = a + std::uint32_t(columns + 1), e = d + 1;
            for (std::uint32_t v : {a, d, b, b, d, e}) mesh->indices.push_back(v);
        }
    mesh->uvSets.push_back(uvs);
    mesh->uvIndexSets.push_back(mesh->indices);
    tsnx::Asset asset;
    asset.meshes.push_back(mesh);
    auto texture = std::make_shared<tsnx::Texture>(std::uint64_t(side), std::uint64_t(side), tsnx::TextureImage::RGB8);
    auto* bytes = static_cast<std::uint8_t*>(texture->image->image().data);
    std::uniform_int_distribution<int> grain(0, 63);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int k = 0; k < 3; ++k)
                bytes[3 * (y * side + x) + k] = std::uint8_t((k == 0 ? x : k == 1 ? y : x + y) * 192 / (2 * side) + grain(random));
    auto material = std::make_shared<tsnx::Material>();
    material->setTexture(tsnx::BaseColor, texture, 0, tsnx::TextureTransform{});
    mesh->setMaterial(asset.addMaterial(material));
    tsnx::Node node;
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    return asset;
}

// An untextured n x n grid of quads (2 n^2 triangles) with a little relief.
inline tsnx::Asset reliefGrid(int n) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const double p[3] = {double(x) / n, double(y) / n, ((x * 7 + y * 3) % 5) / (50.0 * n)};
            mesh->positions->append(p, 3);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1), d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
        }
    tsnx::Asset asset;
    asset.meshes.push_back(mesh);
    mesh->setMaterial(asset.addMaterial(std::make_shared<tsnx::Material>()));
    tsnx::Node node;
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    return asset;
}

} // namespace tsnx::test
