// Writes the renderer's built-in lighting data, all RGB8: an analytic hall
// (light floor and walls, a roof with rows of bright skylights) as
//   specular.rgb   GGX pre-filtered cube map, 8 levels of 128 ... 1 texels
//                  per face (level k for roughness k / 7);
//   sheen.rgb      the same pre-filtered for the sheen lobe (level 0 black);
//   irradiance.rgb cosine-weighted irradiance, one level of 64 texels;
//   brdf.rgb       512 x 512 split-sum table: red scale, green bias of the
//                  GGX specular, blue the sheen albedo; columns N.V, rows
//                  roughness, first stored row roughness 0.
// Cube data is level by level, face by face (0 -x, 1 +x, 2 +y, 3 -y, 4 +z,
// 5 -z), rows stored bottom-up, gamma-encoded (1 / 2.2); the table is linear.
// Run at build time: generator <output folder>. Fixed sample sequences make
// the output the same on every build.
#include "GgxPrefilter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tsn::envtools;

// Linear radiance of the hall along a unit direction.
Vec hall(Vec d) {
    if (d.y > 0.05) {
        // The roof plane at height 1: skylight rows across x.
        const double px = d.x / d.y, pz = d.z / d.y;
        const double row = px * 0.5 - std::floor(px * 0.5);
        const bool skylight = row < 0.32 && std::fabs(pz) < 2.2 && d.y > 0.3;
        if (skylight) return {2.6, 2.6, 2.8};
        return {0.20, 0.20, 0.21};
    }
    if (d.y < -0.02) {
        // A light stone floor with broad tiles.
        const double px = d.x / -d.y, pz = d.z / -d.y;
        const bool tile = (int(std::floor(px * 0.7)) + int(std::floor(pz * 0.7))) % 2 == 0;
        const double g = tile ? 0.32 : 0.28;
        return {g, g * 0.98, g * 0.94};
    }
    // Walls around the horizon, a little warmer.
    return {0.31, 0.30, 0.28};
}

// Direction of the texel at face coordinates (u, v) in [0, 1] as the cube
// sampler maps directions to faces.
Vec faceDirection(int face, double u, double v) {
    const double b = 2 * u - 1, a = 2 * v - 1;
    switch (face) {
    case 0: return normalized({-1, a, -b});
    case 1: return normalized({1, a, b});
    case 2: return normalized({-b, 1, -a});
    case 3: return normalized({-b, -1, a});
    case 4: return normalized({-b, a, 1});
    default: return normalized({b, a, -1});
    }
}

std::uint8_t encodeGamma(double linear) {
    const double g = std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2);
    return std::uint8_t(std::lround(g * 255.0));
}

std::uint8_t encodeLinear(double value) { return std::uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

// The Charlie sheen distribution of roughness r (r > 0).
double sheenDistribution(double r, double cosTheta) {
    const double inv = 1.0 / std::max(r, 1e-3);
    const double sin2 = std::max(0.0, 1.0 - cosTheta * cosTheta);
    return (2.0 + inv) * std::pow(sin2, 0.5 * inv) / (2.0 * kPi);
}

// Uniform hemisphere direction about n for Hammersley point i of count.
Vec hemisphere(Vec n, int i, int count, bool cosineWeighted) {
    const double e1 = (i + 0.5) / count, e2 = radicalInverse(std::uint32_t(i));
    const double cosTheta = cosineWeighted ? std::sqrt(1 - e1) : 1 - e1;
    const double sinTheta = std::sqrt(std::max(0.0, 1 - cosTheta * cosTheta));
    const double phi = 2 * kPi * e2;
    Vec tx, ty;
    tangentFrame(n, tx, ty);
    return tx * (sinTheta * std::cos(phi)) + ty * (sinTheta * std::sin(phi)) + n * cosTheta;
}

Vec sheenPrefiltered(Vec n, double roughness) {
    if (roughness <= 0) return {0, 0, 0};
    Vec sum{0, 0, 0};
    double weight = 0;
    const int count = 96;
    for (int i = 0; i < count; ++i) {
        const Vec l = hemisphere(n, i, count, false);
        const Vec h = normalized(l + n);
        const double w = sheenDistribution(roughness, dot(n, h)) * dot(n, l);
        sum = sum + hall(l) * w;
        weight += w;
    }
    return weight > 0 ? sum * (1.0 / weight) : Vec{0, 0, 0};
}

Vec irradiance(Vec n) {
    Vec sum{0, 0, 0};
    const int count = 256;
    for (int i = 0; i < count; ++i) sum = sum + hall(hemisphere(n, i, count, true));
    return sum * (1.0 / count);
}

template <typename Filter>
void writeCube(std::vector<std::uint8_t>& out, int size, int levels, const Filter& filter) {
    for (int level = 0; level < levels; ++level) {
        const int s = std::max(1, size >> level);
        for (int face = 0; face < 6; ++face) {
            for (int stored = 0; stored < s; ++stored) {
                const int y = s - 1 - stored; // rows stored bottom-up
                for (int x = 0; x < s; ++x) {
                    const Vec c = filter(faceDirection(face, (x + 0.5) / s, (y + 0.5) / s), level);
                    out.push_back(encodeGamma(c.x));
                    out.push_back(encodeGamma(c.y));
                    out.push_back(encodeGamma(c.z));
                }
            }
        }
    }
}

void writeTable(std::vector<std::uint8_t>& out) {
    const int size = 512, count = 64;
    const Vec n{0, 0, 1};
    for (int row = 0; row < size; ++row) {
        const double roughness = (row + 0.5) / size;
        const double a = roughness * roughness;
        const double k = a / 2.0;
        for (int column = 0; column < size; ++column) {
            const double nv = (column + 0.5) / size;
            const Vec v{std::sqrt(1 - nv * nv), 0, nv};
            double scale = 0, bias = 0, sheen = 0;
            for (int i = 0; i < count; ++i) {
                // GGX split sum.
                const double e1 = (i + 0.5) / count, e2 = radicalInverse(std::uint32_t(i));
                const double phi = 2 * kPi * e2;
                const double cosTheta = std::sqrt((1 - e1) / (1 + (a * a - 1) * e1));
                const double sinTheta = std::sqrt(1 - cosTheta * cosTheta);
                const Vec h{sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
                const Vec l = h * (2 * dot(v, h)) + v * -1.0;
                const double nl = l.z, nh = h.z, vh = std::max(dot(v, h), 0.0);
                if (nl > 0) {
                    const double g = nv / (nv * (1 - k) + k) * nl / (nl * (1 - k) + k);
                    const double gv = g * vh / (nh * nv);
                    const double fc = std::pow(1 - vh, 5);
                    scale += (1 - fc) * gv;
                    bias += fc * gv;
                }
                // Sheen albedo: Charlie distribution with the Ashikhmin visibility.
                const Vec ls = hemisphere(n, i, count, false);
                const Vec hs = normalized(ls + v);
                const double nls = ls.z;
                const double visibility = 1.0 / (4.0 * (nls + nv - nls * nv));
                sheen += sheenDistribution(roughness, hs.z) * visibility * nls * 2 * kPi;
            }
            out.push_back(encodeLinear(scale / count));
            out.push_back(encodeLinear(bias / count));
            out.push_back(encodeLinear(sheen / count));
        }
    }
}

bool save(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    if (std::fclose(file) != 0 || !ok) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::uint8_t> specular, sheen, diffuse, table;
    writeCube(specular, 128, 8, [](Vec d, int level) { return ggxPrefiltered(hall, d, level / 7.0, 96); });
    writeCube(sheen, 128, 8, [](Vec d, int level) { return sheenPrefiltered(d, level / 7.0); });
    writeCube(diffuse, 64, 1, [](Vec d, int) { return irradiance(d); });
    writeTable(table);
    return save(folder + "/specular.rgb", specular) && save(folder + "/sheen.rgb", sheen) &&
                   save(folder + "/irradiance.rgb", diffuse) && save(folder + "/brdf.rgb", table)
               ? 0
               : 1;
}
