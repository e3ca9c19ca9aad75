/*
 * Turns ray-casting buffers into files that ordinary viewers can open. The image writers pass a
 * shared size check, fill a packed RGB buffer that starts out black and hand it to stb for PNG
 * encoding, while the PLY and OBJ writers print text straight to a stream. The pointer and struct
 * forms of the OBJ writer end in the six-argument one, which does the output. stb is compiled in
 * here as static functions, so its symbols cannot clash with another copy in the program.
 */
#include "raycast/DebugDumps.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

namespace tsn {
namespace {

// Rows are packed without padding, so the stride is three bytes times the width. Callers run
// writable() first, which keeps the casts to int in range.
void writeRgb(const std::string& path, const HitImage& image, const std::vector<std::uint8_t>& rgb) {
    stbi_write_png(path.c_str(), int(image.width), int(image.height), 3, rgb.data(), int(3 * image.width));
}

// Caps each side before the product is formed: 65535 by 65535 is 4294836225, so the pixel count
// cannot wrap in 64 bits, and a row takes at most 196605 bytes.
bool writable(const HitImage& image) {
    return image.width > 0 && image.height > 0 && image.width <= 65535 && image.height <= 65535 &&
           image.mask.size() >= image.width * image.height;
}

} // namespace

void writeHitMaskImage(const std::string& path, const HitImage& image, int highlightTriangle) {
    if (!writable(image)) return;
    const std::size_t pixels = std::size_t(image.width * image.height);
    std::vector<std::uint8_t> rgb(3 * pixels, 0);
    for (std::size_t p = 0; p < pixels; ++p) {
        if (!image.mask[p]) continue;
        rgb[3 * p] = rgb[3 * p + 1] = rgb[3 * p + 2] = 255;
        // The sign is tested before the cast, since -1 would become 4294967295 and could match a
        // stored index. Hit pixels beyond the end of triangles stay white.
        if (highlightTriangle >= 0 && p < image.triangles.size() &&
            image.triangles[p] == std::uint32_t(highlightTriangle)) {
            rgb[3 * p + 1] = 0;
        }
    }
    writeRgb(path, image, rgb);
}

void writeDepthImage(const std::string& path, const HitImage& image) {
    if (!writable(image) || image.depth.size() < image.width * image.height) return;
    const std::size_t pixels = std::size_t(image.width * image.height);
    float lowest = std::numeric_limits<float>::max();
    // Stays negative when no pixel is hit, which the check after the loop uses to return before a
    // file is made.
    float highest = -1.0f;
    for (std::size_t p = 0; p < pixels; ++p) {
        if (!image.mask[p]) continue;
        lowest = std::min(lowest, image.depth[p]);
        highest = std::max(highest, image.depth[p]);
    }
    if (highest < 0.0f || lowest == std::numeric_limits<float>::max()) return;
    const float range = highest - lowest;
    std::vector<std::uint8_t> rgb(3 * pixels, 0);
    for (std::size_t p = 0; p < pixels; ++p) {
        const float g = image.depth[p];
        // Goes by depth, not by the mask: renderHitImage stores -1 for a miss, and such pixels
        // keep their initial black.
        if (!(g > 0.0f)) continue;
        // Depths 2, 3 and 6 have a range of 4 and give 0, 63.75 (cut to 63) and 255. The fixed 255
        // avoids dividing by a zero range.
        const float level = range > 0.0f ? (g - lowest) / range * 255.0f : 255.0f;
        const auto grey = std::uint8_t(std::clamp(level, 0.0f, 255.0f));
        rgb[3 * p] = rgb[3 * p + 1] = rgb[3 * p + 2] = grey;
    }
    writeRgb(path, image, rgb);
}

void writeDebugPly(const std::vector<double>& points, const std::vector<double>& normals) {
    const std::size_t count = points.size() / 3;
    if (count == 0) return;
    const bool needles = normals.size() >= 3 * count;
    std::ofstream out("out.ply", std::ios::trunc);
    // These counts must match what the loops below print: two points with normals announce 6
    // vertices and 2 faces, without normals 2 vertices and no faces.
    out << "ply\n"
        << "format ascii 1.0\n"
        << "element vertex " << (needles ? 3 * count : count) << "\n"
        << "property float32 x\n"
        << "property float32 y\n"
        << "property float32 z\n"
        << "element face " << (needles ? count : 0) << "\n"
        << "property list uint8 int32 vertex_indices\n"
        << "end_header\n";
    if (!needles) {
        for (std::size_t i = 0; i < count; ++i) out << points[3 * i] << " " << points[3 * i + 1] << " " << points[3 * i + 2] << "\n";
        return;
    }
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<double>::max();
        hi[k] = -std::numeric_limits<double>::max();
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], points[3 * i + std::size_t(k)]);
            hi[k] = std::max(hi[k], points[3 * i + std::size_t(k)]);
        }
    }
    // A box of 3 by 4 by 0 has diagonal 5 and gives 0.05. Normals are not normalised here, so one
    // of length 2 doubles its needle.
    const double length =
        0.01 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) + (hi[2] - lo[2]) * (hi[2] - lo[2]));
    for (std::size_t i = 0; i < count; ++i) {
        const double* p = &points[3 * i];
        const double* n = &normals[3 * i];
        const double q[3] = {p[0] + length * n[0], p[1] + length * n[1], p[2] + length * n[2]};
        out << p[0] << " " << p[1] << " " << p[2] << "\n";
        // The tip goes out twice so that each needle is a zero-area triangle p, q, q, which takes
        // three consecutive vertices; the face loop relies on that order.
        out << q[0] << " " << q[1] << " " << q[2] << "\n";
        out << q[0] << " " << q[1] << " " << q[2] << "\n";
    }
    for (std::size_t i = 0; i < count; ++i) out << "3 " << 3 * i << " " << 3 * i + 1 << " " << 3 * i + 2 << "\n";
}

void writeDebugObj(const std::vector<std::uint32_t>& indices, const std::vector<double>& positions,
                   const std::vector<std::uint32_t>& uvIndices, const std::vector<double>& uvs,
                   const std::string& path, const std::vector<double>* colors) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        std::cout << "Unable to open file " << path << " for writing OBJ." << std::endl;
        return;
    }
    const std::size_t vertices = positions.size() / 3;
    // Colours go on the vertex lines only if there are three values for each vertex; a shorter
    // array is ignored as a whole.
    const bool withColors = colors && colors->size() >= 3 * vertices;
    for (std::size_t v = 0; v < vertices; ++v) {
        out << "v " << positions[3 * v] << " " << positions[3 * v + 1] << " " << positions[3 * v + 2];
        if (withColors) out << " " << (*colors)[3 * v] << " " << (*colors)[3 * v + 1] << " " << (*colors)[3 * v + 2];
        out << "\n";
    }
    const std::size_t uvCount = uvs.size() / 2;
    for (std::size_t t = 0; t < uvCount; ++t) out << "vt " << uvs[2 * t] << " " << uvs[2 * t + 1] << "\n";
    out << "o object" << (uvCount ? 2 * uvCount : 3 * vertices) << "\n";
    const std::size_t triangles = indices.size() / 3;
    const bool withUvIndices = uvIndices.size() >= 3 * triangles && !uvIndices.empty();
    for (std::size_t t = 0; t < triangles; ++t) {
        out << "f";
        for (int c = 0; c < 3; ++c) {
            // OBJ indices start at 1. Widening before the addition keeps index 4294967295 from
            // wrapping to 0.
            out << " " << std::uint64_t(indices[3 * t + std::size_t(c)]) + 1;
            if (withUvIndices) out << "/" << std::uint64_t(uvIndices[3 * t + std::size_t(c)]) + 1;
        }
        out << "\n";
    }
}

void writeDebugObj(const std::vector<std::uint32_t>* indices, const std::vector<double>& positions,
                   const std::string& path) {
    writeDebugObj(indices, positions, nullptr, nullptr, path);
}

void writeDebugObj(const std::vector<std::uint32_t>* indices, const std::vector<double>& positions,
                   const std::vector<std::uint32_t>* uvIndices, const std::vector<double>* uvs,
                   const std::string& path) {
    // Static empty vectors give the references something to bind to, so neither branch of the
    // conditionals copies an array.
    static const std::vector<std::uint32_t> noIndices;
    static const std::vector<double> noValues;
    writeDebugObj(indices ? *indices : noIndices, positions, uvIndices ? *uvIndices : noIndices, uvs ? *uvs : noValues,
                  path, nullptr);
}

void writeDebugObj(const DebugObjArrays& arrays, const std::vector<double>& positions, const std::string& path) {
    writeDebugObj(arrays.indices, positions, arrays.uvIndices, arrays.uvs, path, nullptr);
}

} // namespace tsn
