// Writes the viewer's environment map: a DDS cube map of 128 x 128 texels per
// face with 8 mip levels of RGBA 16-bit floats (format code 113), each level
// prefiltered with the GGX distribution for a roughness rising with the
// level, from an analytic, neutral studio environment (soft grey gradient,
// two soft boxes and a top light). Run at build time: generator <output>.
#include "GgxPrefilter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr int kLevels = 8;
constexpr int kSamples = 96;
using tsn::envtools::Vec;
using tsn::envtools::dot;
using tsn::envtools::normalized;

// A soft light around a direction: 1 at its centre, fading to 0 at width.
double softLight(Vec d, Vec centre, double width) {
    const double c = dot(d, normalized(centre));
    const double t = (c - std::cos(width)) / (1.0 - std::cos(width));
    return t <= 0 ? 0 : t * t * (3 - 2 * t);
}

Vec studio(Vec d) {
    // Floor darker than the horizon, horizon to zenith a light grey.
    const double up = d.y;
    const double grey = up < 0 ? 0.18 + 0.12 * (1 + up) : 0.30 + 0.25 * up;
    Vec c{grey, grey, grey * 1.02};
    c = c + Vec{1, 1, 1} * (6.0 * softLight(d, {0.7, 0.45, 0.55}, 0.35));
    c = c + Vec{1, 1, 1} * (3.0 * softLight(d, {-0.8, 0.3, 0.4}, 0.45));
    c = c + Vec{1, 1, 1} * (2.5 * softLight(d, {0, 1, 0}, 0.5));
    return c;
}

// Direction of texel (u, v in -1..1) of a face in the order +X -X +Y -Y +Z -Z.
Vec faceDirection(int face, double u, double v) {
    switch (face) {
    case 0: return normalized({1, -v, -u});
    case 1: return normalized({-1, -v, u});
    case 2: return normalized({u, 1, v});
    case 3: return normalized({u, -1, -v});
    case 4: return normalized({u, -v, 1});
    default: return normalized({-u, -v, -1});
    }
}

// The environment seen by a surface of the roughness facing n (view = n).
Vec prefiltered(Vec n, double roughness) { return tsn::envtools::ggxPrefiltered(studio, n, roughness, kSamples); }

std::uint16_t toHalf(float value) {
    std::uint32_t f;
    std::memcpy(&f, &value, 4);
    const std::uint32_t sign = (f >> 16) & 0x8000u;
    const int exponent = int((f >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = f & 0x7FFFFFu;
    if (exponent <= 0) return std::uint16_t(sign);
    if (exponent >= 31) return std::uint16_t(sign | 0x7BFFu);
    mantissa += 0x1000u; // round to nearest
    if (mantissa & 0x800000u) return std::uint16_t(sign | std::uint32_t(exponent + 1) << 10);
    return std::uint16_t(sign | std::uint32_t(exponent) << 10 | mantissa >> 13);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.dds>\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> out{'D', 'D', 'S', ' '};
    put32(out, 124);                                      // header size
    put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000); // caps, height, width, pitch, pixel format, mip count
    put32(out, kSize);
    put32(out, kSize);
    put32(out, kSize * 8); // row pitch
    put32(out, 0);         // depth
    put32(out, kLevels);
    for (int i = 0; i < 11; ++i) put32(out, 0);
    put32(out, 32);  // pixel format size
    put32(out, 0x4); // four-character code present
    put32(out, 113); // RGBA 16-bit floats
    for (int i = 0; i < 5; ++i) put32(out, 0);
    put32(out, 0x8 | 0x1000 | 0x400000); // complex, texture, mipmap
    put32(out, 0x200 | 0xFC00);          // cube map with all six faces
    for (int i = 0; i < 3; ++i) put32(out, 0);

    for (int face = 0; face < 6; ++face) {
        for (int level = 0; level < kLevels; ++level) {
            const int size = kSize >> level;
            const double roughness = double(level) / (kLevels - 1);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const double u = 2.0 * (x + 0.5) / size - 1.0, v = 2.0 * (y + 0.5) / size - 1.0;
                    const Vec c = prefiltered(faceDirection(face, u, v), roughness);
                    for (double channel : {c.x, c.y, c.z, 1.0}) {
                        const std::uint16_t h = toHalf(float(channel));
                        out.push_back(std::uint8_t(h));
                        out.push_back(std::uint8_t(h >> 8));
                    }
                }
            }
        }
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
