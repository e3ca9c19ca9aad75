/*
 * Builds the whole file bottom up: the grid's positions, UVs and indices go into the binary buffer
 * first, then the JPEGs, and the JSON that describes them is written last because it needs the
 * final sizes. texturedGlb calls textureJpeg once per image and records a bufferView for each
 * block as it is appended, so the order of the appends fixes the view numbers that the JSON uses.
 * The result depends on nothing but the side length and the JPEG encoder, which keeps runs
 * comparable. A failed encoding ends the process instead of giving a smaller file.
 */
#pragma once
// A texture-heavy GLB made in memory: one small grid of 2 x 64 x 64
// triangles and one material with five 2048 x 2048 JPEG textures (base
// colour, metallic-roughness, normal, occlusion, emissive) embedded in the
// binary chunk, about 3.8 MB in all. The JPEGs are photographic in the sense
// that matters here: smooth gradients with fine noise, so that they neither
// shrink to nothing nor grow beyond what a camera texture would weigh.
#include "GridGlb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::bench {

inline constexpr std::uint32_t kTexturedImageSide = 2048;
inline constexpr std::uint32_t kTexturedImages = 5;
// 65 vertices give 64 cells, so the grid has 4225 vertices and 8192 triangles.
inline constexpr std::uint32_t kTexturedGridSide = 65; // vertices per side

// JPEG of image number k at quality 85.
inline std::vector<std::uint8_t> textureJpeg(std::uint32_t k, std::uint32_t side) {
    TextureImage image(side, side, TextureImage::RGB8, TextureImage::kFormatMask);
    // The pixels are written through one running pointer, which relies on rows of exactly 3 * side
    // bytes with no padding between them.
    auto* p = static_cast<std::uint8_t*>(image.imageNoLoad().data);
    std::uint32_t noise = 777u + 31u * k;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            for (std::uint32_t c = 0; c < 3; ++c) {
                // The unsigned product wraps modulo 2^32, which is well defined, so the same k
                // gives the same noise on every platform.
                noise = noise * 1664525u + 1013904223u;
                // The gradient moves on every fourth pixel and wraps at 256. For k = 0, c = 1, x =
                // 8, y = 4 it is 2 * 2 + 1 * 2 + 60 = 66. The top four noise bits then add 0 to
                // 15, and the sum is capped at 255 so that it cannot wrap to black.
                const std::uint32_t smooth = ((x >> 2) * (c + 1) + (y >> 2) * (k + 2) + 60 * c) & 0xFF;
                *p++ = std::uint8_t(std::min<std::uint32_t>(255, smooth + (noise >> 28)));
            }
    std::vector<std::uint8_t> jpeg;
    if (!TextureIO::encodeJpegToBuffer(jpeg, image.imageNoLoad(), 0, 85, true)) std::abort();
    return jpeg;
}

// The GLB with images of side x side pixels (2048 for the asset of record).
inline std::vector<std::uint8_t> texturedGlb(std::uint32_t side) {
    std::vector<std::uint8_t> bin;
    std::vector<float> positions, uvs;
    std::vector<std::uint32_t> indices;
    const std::uint32_t n = kTexturedGridSide;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            // Dividing by 64 is exact in a float and the last vertex lands on 1, so the min and
            // max written as constants in the JSON match the data.
            positions.insert(positions.end(), {float(x) / (n - 1), float(y) / (n - 1), 0.0f});
            uvs.insert(uvs.end(), {float(x) / (n - 1), float(y) / (n - 1)});
        }
    for (std::uint32_t y = 0; y + 1 < n; ++y)
        for (std::uint32_t x = 0; x + 1 < n; ++x) {
            // For the first cell a, b, c, d are 0, 1, 65, 66, giving the triangles 0 1 66 and 0 66
            // 65, which share a diagonal and a winding.
            const std::uint32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    std::string views;
    const auto addView = [&](std::size_t offset, std::size_t length) {
        if (!views.empty()) views += ",";
        views += R"({"buffer":0,"byteOffset":)" + std::to_string(offset) + R"(,"byteLength":)" + std::to_string(length) + "}";
    };
    // All three arrays have 4-byte elements, so the views start at 0, 50700 and 84500 and need no
    // padding between them.
    appendRaw(bin, positions);
    addView(0, bin.size());
    std::size_t offset = bin.size();
    appendRaw(bin, uvs);
    addView(offset, bin.size() - offset);
    offset = bin.size();
    appendRaw(bin, indices);
    addView(offset, bin.size() - offset);
    std::string images, textures;
    for (std::uint32_t k = 0; k < kTexturedImages; ++k) {
        const std::vector<std::uint8_t> jpeg = textureJpeg(k, side);
        while (bin.size() % 4) bin.push_back(0);
        // The offset is taken after the padding, so the filler bytes belong to no view.
        offset = bin.size();
        bin.insert(bin.end(), jpeg.begin(), jpeg.end());
        addView(offset, jpeg.size());
        if (k) {
            images += ",";
            textures += ",";
        }
        // Views 0 to 2 hold the geometry, so image k lies in view 3 + k.
        images += R"({"bufferView":)" + std::to_string(3 + k) + R"(,"mimeType":"image/jpeg"})";
        textures += R"({"source":)" + std::to_string(k) + "}";
    }
    while (bin.size() % 4) bin.push_back(0);
    const auto texture = [](std::uint32_t k) { return R"({"index":)" + std::to_string(k) + "}"; };
    // The emissive factor is written out because glTF's default of zero would cancel the emissive
    // texture.
    const std::string material = R"({"name":"scanned","pbrMetallicRoughness":{"baseColorTexture":)" + texture(0) +
                                 R"(,"metallicRoughnessTexture":)" + texture(1) + R"(},"normalTexture":)" + texture(2) +
                                 R"(,"occlusionTexture":)" + texture(3) + R"(,"emissiveTexture":)" + texture(4) +
                                 R"(,"emissiveFactor":[1,1,1]})";
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) + R"(}],"bufferViews":[)" +
        views + R"(],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(n * n) +
        R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},{"bufferView":1,"componentType":5126,"count":)" +
        std::to_string(n * n) + R"(,"type":"VEC2"},{"bufferView":2,"componentType":5125,"count":)" +
        std::to_string(indices.size()) + R"(,"type":"SCALAR"}],"images":[)" + images + R"(],"textures":[)" + textures +
        R"(],"materials":[)" + material +
        R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],)" +
        R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
    // Chunk lengths must be multiples of four; trailing spaces keep the JSON valid.
    std::string padded = json;
    while (padded.size() % 4) padded.push_back(' ');
    std::vector<std::uint8_t> out;
    appendU32(out, 0x46546C67);
    appendU32(out, 2);
    // The total counts 12 header bytes and 8 for the JSON chunk's header, the 20 here, then 8 for
    // the binary chunk's header.
    appendU32(out, std::uint32_t(20 + padded.size() + 8 + bin.size()));
    appendU32(out, std::uint32_t(padded.size()));
    appendU32(out, 0x4E4F534A);
    out.insert(out.end(), padded.begin(), padded.end());
    appendU32(out, std::uint32_t(bin.size()));
    appendU32(out, 0x004E4942);
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

} // namespace tsnx::bench
