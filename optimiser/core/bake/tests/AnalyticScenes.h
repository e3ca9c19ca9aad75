#pragma once
// The analytic bake scenes: a bumpy sphere over a cube-charted icosphere,
// and a plane with a box standing on it.
#include "BakeTestScenes.h"
#include "Icosphere.h"
#include "bake/BakeMaps.h"
#include "image/MipChain.h"
#include "image/ShaderTexture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tsn::test {

using V3 = std::array<double, 3>;

inline V3 unit(V3 v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// r(d) = 1 + 0.03 sin 6x sin 6y sin 6z over unit directions d.
inline double bumpRadius(const V3& d) {
    return 1.0 + 0.03 * std::sin(6 * d[0]) * std::sin(6 * d[1]) * std::sin(6 * d[2]);
}

// The normalised gradient of |p| - r(p / |p|).
inline V3 bumpNormal(const V3& p) {
    const double l = std::sqrt(dot(p, p));
    const V3 d{p[0] / l, p[1] / l, p[2] / l};
    const double s[3] = {std::sin(6 * d[0]), std::sin(6 * d[1]), std::sin(6 * d[2])};
    const double c[3] = {std::cos(6 * d[0]), std::cos(6 * d[1]), std::cos(6 * d[2])};
    const V3 g{6 * c[0] * s[1] * s[2], 6 * s[0] * c[1] * s[2], 6 * s[0] * s[1] * c[2]};
    const double dg = dot(d, g);
    V3 n;
    for (int i = 0; i < 3; ++i) n[i] = d[i] - 0.03 * (g[i] - d[i] * dg) / l;
    return unit(n);
}

// The source's colour texture c(d) = 0.5 + 0.4 d and its RGBA vertex
// colours, both over unit directions d.
inline V3 colourOf(const V3& d) { return {0.5 + 0.4 * d[0], 0.5 + 0.4 * d[1], 0.5 + 0.4 * d[2]}; }
inline std::array<double, 4> vertexColourOf(const V3& d) {
    return {0.6 + 0.3 * d[1], 0.6 + 0.3 * d[2], 0.6 + 0.3 * d[0], 0.7 + 0.2 * d[2]};
}

// The equirectangular coordinates of a direction: u = 0.5 + azimuth / 2 pi
// about z, v = polar angle / pi; and the direction at (u, v).
inline double azimuthU(const V3& d) { return 0.5 + std::atan2(d[1], d[0]) / (2 * 3.14159265358979323846); }
inline double polarV(const V3& d) { return std::acos(std::clamp(d[2], -1.0, 1.0)) / 3.14159265358979323846; }
inline V3 directionAt(double u, double v) {
    const double pi = 3.14159265358979323846, phi = 2 * pi * (u - 0.5), theta = pi * v;
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// Scene A: the source is the bumpy surface on an icosphere with analytic
// normals, an equirectangular UV set (split along its seam at u = 0 / 1,
// each pole corner taking its face's azimuth) with material 0, an RGB32F
// texture of c(d) with its mip chain, and RGBA vertex colours; the target a
// unit icosphere of level 3 with six cube charts.
struct SceneA {
    BakeScene source, target;
    Icosphere coarse;
    std::vector<double> targetUVs;
    std::vector<std::uint32_t> targetUVIndices;
    static constexpr std::uint64_t kTextureWidth = 256, kTextureHeight = 128;
    std::vector<float> colourPixels;
    TextureView colourView;
    MipChain colourChain;
    TextureBindingArray colourBindings;

    // A colour map (kind 2 or 3) reading the texture through material 0,
    // times the vertex colours when asked.
    BakeMap colourMap(BakeMapKind kind, bool vertexColours) const {
        BakeMap map;
        map.kind = kind;
        map.textureBindings = &colourBindings;
        map.textures[{colourView.data, 0}] = makeShaderTexture(colourView, &colourChain);
        if (vertexColours) map.vertexAttribute = 0;
        return map;
    }

    explicit SceneA(int sourceLevel) {
        const Icosphere fine = makeIcosphere(sourceLevel);
        std::vector<double> positions, normals;
        std::vector<std::uint32_t> indices;
        for (const auto& d : fine.points) {
            const double r = bumpRadius(d);
            const V3 p{r * d[0], r * d[1], r * d[2]};
            const V3 n = bumpNormal(p);
            positions.insert(positions.end(), p.begin(), p.end());
            normals.insert(normals.end(), n.begin(), n.end());
        }
        for (const auto& f : fine.faces) indices.insert(indices.end(), f.begin(), f.end());
        const int mesh = source.addShown(positions, indices);
        source.setNormals(mesh, normals, indices);
        std::vector<double> uvs, colours;
        std::vector<std::uint32_t> uvIndices;
        for (const auto& f : fine.faces) {
            double u[3];
            bool pole[3];
            for (int k = 0; k < 3; ++k) {
                const V3& d = fine.points[f[std::size_t(k)]];
                pole[k] = std::fabs(d[0]) < 1e-12 && std::fabs(d[1]) < 1e-12;
                u[k] = azimuthU(d);
            }
            double lo = 2, hi = -1, sum = 0;
            int count = 0;
            for (int k = 0; k < 3; ++k) {
                if (pole[k]) continue;
                lo = std::min(lo, u[k]);
                hi = std::max(hi, u[k]);
            }
            for (int k = 0; k < 3; ++k) {
                if (pole[k]) continue;
                if (hi - lo > 0.5 && u[k] < 0.5) u[k] += 1.0; // across the seam
                sum += u[k];
                ++count;
            }
            for (int k = 0; k < 3; ++k) {
                if (pole[k]) u[k] = sum / count;
                uvIndices.push_back(std::uint32_t(uvs.size() / 2));
                uvs.insert(uvs.end(), {u[k], polarV(fine.points[f[std::size_t(k)]])});
            }
        }
        source.setUVs(mesh, uvs, uvIndices);
        for (const auto& d : fine.points) {
            const auto c = vertexColourOf(d);
            colours.insert(colours.end(), c.begin(), c.end());
        }
        source.setColours(mesh, colours);
        source.meshes.at(std::size_t(mesh)).materialIndex = 0;
        colourPixels.resize(kTextureWidth * kTextureHeight * 3);
        for (std::uint64_t y = 0; y < kTextureHeight; ++y)
            for (std::uint64_t x = 0; x < kTextureWidth; ++x) {
                const V3 c = colourOf(directionAt((double(x) + 0.5) / double(kTextureWidth),
                                                  (double(y) + 0.5) / double(kTextureHeight)));
                for (int k = 0; k < 3; ++k) colourPixels[3 * (y * kTextureWidth + x) + std::uint64_t(k)] = float(c[k]);
            }
        colourView.width = kTextureWidth;
        colourView.height = kTextureHeight;
        colourView.format = RGB32F;
        colourView.data = colourPixels.data();
        colourView.wrapT = WrapClamp;
        buildMipChain(colourView, colourChain);
        TextureBinding binding;
        binding.view = colourView;
        for (double& v : binding.value) v = 1.0;
        colourBindings.append(binding);

        coarse = makeIcosphere(3);
        std::vector<double> cp, cn;
        std::vector<std::uint32_t> ci;
        for (const auto& p : coarse.points) {
            cp.insert(cp.end(), p.begin(), p.end());
            cn.insert(cn.end(), p.begin(), p.end());
        }
        for (const auto& f : coarse.faces) ci.insert(ci.end(), f.begin(), f.end());
        cubeProjectUVs(coarse, targetUVs, targetUVIndices);
        const int t = target.addShown(cp, ci);
        target.setNormals(t, cn, ci);
        std::vector<double> pairs;
        for (std::size_t i = 0; i < targetUVs.size(); i += 3) {
            pairs.insert(pairs.end(), {targetUVs[i], targetUVs[i + 1]});
        }
        target.setUVs(t, pairs, targetUVIndices);
    }
};

// Scene C: a 2 x 2 plane at z = 0 with a 0.3 cube (open at the bottom)
// standing on its middle; the target is the plane as eight triangles.
struct PlaneBox {
    BakeScene source, target;
    PlaneBox() {
        std::vector<double> p{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        std::vector<std::uint32_t> i{0, 1, 2, 0, 2, 3};
        const double h = 0.15, top = 0.3;
        // Each side as a quad a b c d, counter-clockwise seen from outside.
        const double quads[5][4][3] = {{{-h, -h, top}, {h, -h, top}, {h, h, top}, {-h, h, top}},
                                       {{-h, -h, 0}, {h, -h, 0}, {h, -h, top}, {-h, -h, top}},
                                       {{h, -h, 0}, {h, h, 0}, {h, h, top}, {h, -h, top}},
                                       {{h, h, 0}, {-h, h, 0}, {-h, h, top}, {h, h, top}},
                                       {{-h, h, 0}, {-h, -h, 0}, {-h, -h, top}, {-h, h, top}}};
        for (const auto& q : quads) {
            const auto base = std::uint32_t(p.size() / 3);
            for (const auto& c : q) p.insert(p.end(), c, c + 3);
            i.insert(i.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        source.addShown(p, i);
        std::vector<double> tp, uv;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                tp.insert(tp.end(), {double(x) - 1, double(y) - 1, 0});
                uv.insert(uv.end(), {0.5 * x, 0.5 * y});
            }
        std::vector<std::uint32_t> ti;
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x) {
                const std::uint32_t a = y * 3 + x;
                ti.insert(ti.end(), {a, a + 1, a + 4, a, a + 4, a + 3});
            }
        const int t = target.addShown(tp, ti);
        target.setUVs(t, uv, ti);
    }
};

// Scene C: the top of a block (the square [-0.5, 0.5]^2 at z = 0) with a
// round well of radius 0.025 and depth 0.5 in its middle: rings about the
// well, its wall facing the axis and its bottom facing up, with normals.
// The target is the same surface with a layout of three charts: the top in
// [0, 0.5]^2, the unrolled wall in [0.55, 0.95] x [0.05, 0.45] (split along
// one generator) and the bottom as a disc about (0.75, 0.75).
struct Well {
    static constexpr double kRadius = 0.025, kDepth = 0.5;
    static constexpr std::uint32_t kSegments = 32;
    enum Part { Top, Wall, Bottom };
    BakeScene source, target;
    std::vector<V3> points, normals;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::vector<Part> partOf; // per face

    Well() {
        const double pi = 3.14159265358979323846;
        std::vector<double> uv;
        const auto add = [&](const V3& p, const V3& n, double u, double v) {
            points.push_back(p);
            normals.push_back(n);
            uv.insert(uv.end(), {u, v});
            return std::uint32_t(points.size() - 1);
        };
        const auto face = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, Part part) {
            faces.push_back({a, b, c});
            partOf.push_back(part);
        };
        const double radii[5] = {kRadius, 0.05, 0.1, 0.2, -1}; // -1: the square's border
        std::uint32_t top[5][kSegments];
        for (int j = 0; j < 5; ++j)
            for (std::uint32_t i = 0; i < kSegments; ++i) {
                const double a = 2 * pi * i / kSegments, c = std::cos(a), s = std::sin(a);
                const double r = radii[j] > 0 ? radii[j] : 0.5 / std::max(std::fabs(c), std::fabs(s));
                const V3 p{r * c, r * s, 0};
                top[j][i] = add(p, {0, 0, 1}, 0.5 * (p[0] + 0.5), 0.5 * (p[1] + 0.5));
            }
        for (int j = 0; j < 4; ++j)
            for (std::uint32_t i = 0; i < kSegments; ++i) {
                const std::uint32_t k = (i + 1) % kSegments;
                face(top[j][i], top[j + 1][i], top[j + 1][k], Top);
                face(top[j][i], top[j + 1][k], top[j][k], Top);
            }
        std::uint32_t upper[kSegments + 1], lower[kSegments + 1];
        for (std::uint32_t i = 0; i <= kSegments; ++i) {
            const double a = 2 * pi * i / kSegments, c = std::cos(a), s = std::sin(a);
            const double u = 0.55 + 0.4 * i / kSegments;
            upper[i] = add({kRadius * c, kRadius * s, 0}, {-c, -s, 0}, u, 0.45);
            lower[i] = add({kRadius * c, kRadius * s, -kDepth}, {-c, -s, 0}, u, 0.05);
        }
        for (std::uint32_t i = 0; i < kSegments; ++i) {
            face(upper[i], upper[i + 1], lower[i], Wall);
            face(upper[i + 1], lower[i + 1], lower[i], Wall);
        }
        const std::uint32_t centre = add({0, 0, -kDepth}, {0, 0, 1}, 0.75, 0.75);
        std::uint32_t rim[kSegments];
        for (std::uint32_t i = 0; i < kSegments; ++i) {
            const double a = 2 * pi * i / kSegments, c = std::cos(a), s = std::sin(a);
            rim[i] = add({kRadius * c, kRadius * s, -kDepth}, {0, 0, 1}, 0.75 + 8 * kRadius * c, 0.75 + 8 * kRadius * s);
        }
        for (std::uint32_t i = 0; i < kSegments; ++i) face(centre, rim[i], rim[(i + 1) % kSegments], Bottom);

        std::vector<double> p, n;
        std::vector<std::uint32_t> f;
        for (std::size_t k = 0; k < points.size(); ++k) {
            p.insert(p.end(), points[k].begin(), points[k].end());
            n.insert(n.end(), normals[k].begin(), normals[k].end());
        }
        for (const auto& t : faces) f.insert(f.end(), t.begin(), t.end());
        for (BakeScene* scene : {&source, &target}) {
            const int mesh = scene->addShown(p, f);
            scene->setNormals(mesh, n, f);
            scene->setUVs(mesh, uv, f);
        }
    }
};

} // namespace tsn::test
