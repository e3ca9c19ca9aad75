#pragma once
// Generated models for the compaction's command-line runs, written as GLB by
// the tests:
// - lumps: a closed sphere of radius 1 with 50 tetrahedra of side 0.01 and
//   5 boxes of side 0.1 beside it in the corners of its bounding box, one mesh;
// - flatTexture: a grid whose base colour image is uniformly (128, 128, 128);
// - mixedModels: two grids, one specular/glossiness and one metallic/roughness;
// - normalMapped: a relief grid with UVs inside the unit square ([0.05, 0.95],
//   or all of [0, 1]^2), a base colour and a tangent-space normal map;
//   mirrored: the same over twice the width with its right half mirrored onto
//   the left half's UVs;
// - tiled: a relief grid whose UV set 0 tiles 4 x 4 (base colour) and whose
//   UV set 1 covers the unit square once (emissive).
#include "DecimationModels.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tsnx::test {

// A size x size RGB image; texel (x, y) is colour(x, y).
inline std::shared_ptr<Texture> rgbTexture(int size, const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) {
    auto texture = std::make_shared<Texture>(std::uint32_t(size), std::uint32_t(size), TextureImage::RGB8);
    auto* bytes = static_cast<std::uint8_t*>(texture->image->image().data);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto c = colour(x, y);
            for (int k = 0; k < 3; ++k) bytes[3 * (y * size + x) + k] = c[std::size_t(k)];
        }
    return texture;
}

// A patterned colour image (not flat under any threshold).
inline std::shared_ptr<Texture> patternTexture(int size) {
    return rgbTexture(size, [](int x, int y) {
        return std::array<std::uint8_t, 3>{std::uint8_t(40 + 12 * x), std::uint8_t(200 - 9 * y), std::uint8_t(60 + 5 * (x ^ y))};
    });
}

// A tangent-space normal map of bumps: unit normals tilted around +z.
inline std::shared_ptr<Texture> bumpNormalTexture(int size) {
    return rgbTexture(size, [](int x, int y) {
        const double nx = 0.4 * gridNoise(x, y), ny = 0.4 * gridNoise(y + 7, x);
        const double nz = std::sqrt(1.0 - nx * nx - ny * ny);
        auto code = [](double v) { return std::uint8_t(std::lround(127.5 + 127.5 * v)); };
        return std::array<std::uint8_t, 3>{code(nx), code(ny), code(nz)};
    });
}

// n x n quads over [dx, dx + width] x [0, 1] with a small relief; UV set 0 is
// uv(x, y) of the position's (x, y), one UV per position.
inline std::shared_ptr<Mesh> reliefGrid(int n, double width, double dx,
                                        const std::function<std::array<double, 2>(double, double)>& uv) {
    auto mesh = std::make_shared<Mesh>();
    tsn::DoubleVector uvs;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const double px = dx + width * x / n, py = double(y) / n;
            const double p[3] = {px, py, 0.02 * gridNoise(x, y)};
            mesh->positions->append(p, 3);
            const auto t = uv(px - dx, py);
            uvs.push_back(t[0]);
            uvs.push_back(t[1]);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1), d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
        }
    mesh->uvSets.push_back(uvs);
    mesh->uvIndexSets.push_back(mesh->indices);
    return mesh;
}

inline std::array<double, 2> unitUV(double x, double y) { return {x, y}; }

// The unit square mapped into [0.05, 0.95]: UVs strictly inside it.
inline std::array<double, 2> insetUV(double x, double y) { return {0.05 + 0.9 * x, 0.05 + 0.9 * y}; }

struct Box {
    double x, y, z, side;
};

// Where the lumps sit: tetrahedra near the corner (+, +, +), boxes near (-, -, -).
inline std::vector<Box> lumpTetrahedra() {
    std::vector<Box> boxes;
    for (int i = 0; i < 50; ++i) boxes.push_back({0.6 + 0.035 * (i % 10), 0.6 + 0.07 * (i / 10), 0.9, 0.01});
    return boxes;
}
inline std::vector<Box> lumpBoxes() {
    std::vector<Box> boxes;
    for (int i = 0; i < 5; ++i) boxes.push_back({-0.95, -0.95, -0.95 + 0.35 * i, 0.1});
    return boxes;
}

inline Asset lumps() {
    auto mesh = std::make_shared<Mesh>();
    const double pi = std::acos(-1.0);
    const int rows = 12, columns = 24;
    auto add = [&](double x, double y, double z) {
        const double p[3] = {x, y, z};
        mesh->positions->append(p, 3);
        return std::uint32_t(mesh->vertexCount() - 1);
    };
    auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        for (std::uint32_t v : {a, b, c}) mesh->indices.push_back(v);
    };
    // The sphere: two poles and rows - 1 rings, wound outwards.
    const std::uint32_t north = add(0, 1, 0), south = add(0, -1, 0), first = north + 2;
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double theta = pi * r / rows, phi = 2.0 * pi * c / columns;
            add(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        }
    auto ring = [&](int r, int c) {
        if (r == 0) return north;
        if (r == rows) return south;
        return std::uint32_t(first + (r - 1) * columns + (c % columns));
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (r > 0) triangle(ring(r, c), ring(r, c + 1), ring(r + 1, c));
            if (r + 1 < rows) triangle(ring(r, c + 1), ring(r + 1, c + 1), ring(r + 1, c));
        }
    for (const Box& t : lumpTetrahedra()) {
        const std::uint32_t a = add(t.x, t.y, t.z), b = add(t.x + t.side, t.y, t.z), c = add(t.x, t.y + t.side, t.z),
                            d = add(t.x, t.y, t.z + t.side);
        triangle(a, c, b);
        triangle(a, b, d);
        triangle(a, d, c);
        triangle(b, c, d);
    }
    for (const Box& box : lumpBoxes()) {
        std::uint32_t v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = add(box.x + box.side * (k & 1), box.y + box.side * ((k >> 1) & 1), box.z + box.side * ((k >> 2) & 1));
        const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                  {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (const auto& f : faces) triangle(v[f[0]], v[f[1]], v[f[2]]);
    }
    Asset asset;
    asset.meshes.push_back(mesh);
    mesh->materialIndex = asset.addMaterial(namedMaterial("lumps"));
    placeMeshes(asset);
    return asset;
}

// baseColour: the material's own base colour value.
inline Asset flatTexture(const std::array<double, 4>& baseColour) {
    Asset asset;
    asset.meshes.push_back(reliefGrid(4, 1.0, 0.0, unitUV));
    auto material = namedMaterial("flat");
    material->setValue(BaseColor, {baseColour[0], baseColour[1], baseColour[2], baseColour[3]});
    material->setTexture(BaseColor, rgbTexture(8, [](int, int) { return std::array<std::uint8_t, 3>{128, 128, 128}; }), 0,
                         TextureTransform{});
    asset.meshes[0]->setMaterial(asset.addMaterial(material));
    placeMeshes(asset);
    return asset;
}

inline Asset mixedModels() {
    Asset asset;
    asset.meshes.push_back(reliefGrid(6, 1.0, 0.0, unitUV));
    asset.meshes.push_back(reliefGrid(6, 1.0, 2.0, unitUV));
    auto specGloss = namedMaterial("specgloss");
    specGloss->setValue(Diffuse, {0.6, 0.5, 0.4, 1.0});
    specGloss->setValue(Specular, {0.2, 0.2, 0.2, 1.0});
    specGloss->setValue(Glossiness, {0.3, 0, 0, 0});
    asset.meshes[0]->setMaterial(asset.addMaterial(specGloss));
    auto metal = namedMaterial("metalrough");
    metal->setValue(BaseColor, {0.2, 0.4, 0.6, 1.0});
    metal->setValue(Roughness, {0.4, 0, 0, 0});
    asset.meshes[1]->setMaterial(asset.addMaterial(metal));
    asset.materialModel = 1;
    placeMeshes(asset);
    return asset;
}

// The UV that normalMapped gives the position (x, y).
inline std::array<double, 2> normalMappedUV(bool mirrored, bool unitSquare, double x, double y) {
    const double u = mirrored && x > 1.0 ? 2.0 - x : x;
    return unitSquare ? unitUV(u, y) : insetUV(u, y);
}

// normalSize: the normal map's side, kept apart from the bake sizes;
// unitSquare: UVs over all of [0, 1]^2 instead of the inset square.
inline Asset normalMapped(bool mirrored, int normalSize, bool unitSquare = false) {
    Asset asset;
    asset.meshes.push_back(reliefGrid(16, mirrored ? 2.0 : 1.0, 0.0, [mirrored, unitSquare](double x, double y) {
        return normalMappedUV(mirrored, unitSquare, x, y);
    }));
    auto material = namedMaterial("normal_mapped");
    material->setTexture(BaseColor, patternTexture(16), 0, TextureTransform{});
    material->setTexture(TSNormal, bumpNormalTexture(normalSize), 0, TextureTransform{});
    asset.meshes[0]->setMaterial(asset.addMaterial(material));
    placeMeshes(asset);
    return asset;
}

inline Asset tiled() {
    Asset asset;
    auto mesh = reliefGrid(16, 1.0, 0.0, [](double x, double y) { return std::array<double, 2>{4.0 * x, 4.0 * y}; });
    tsn::DoubleVector once;
    for (std::size_t i = 0; i < mesh->uvSets[0].size(); ++i) once.push_back(mesh->uvSets[0][i] / 4.0);
    mesh->uvSets.push_back(once);
    mesh->uvIndexSets.push_back(mesh->indices);
    asset.meshes.push_back(mesh);
    auto material = namedMaterial("tiled");
    material->setTexture(BaseColor, patternTexture(16), 0, TextureTransform{});
    material->setTexture(Emissive, patternTexture(8), 1, TextureTransform{});
    mesh->setMaterial(asset.addMaterial(material));
    placeMeshes(asset);
    return asset;
}

} // namespace tsnx::test
