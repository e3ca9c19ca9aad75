#pragma once
// The GLB the glTF benchmarks read and write, made in memory: about one
// million triangles in two grid primitives with positions, normals and UVs,
// and two materials with four textures each (base colour, metallic-roughness,
// normal and emissive or occlusion), eight 256 x 256 PNG images embedded in
// the binary chunk.
#include "texture/TextureEncoding.h"
#include "texture/TextureImage.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tsnx::bench {

inline constexpr std::uint32_t kColumns = 708;
inline constexpr std::uint32_t kRows = 355;          // per primitive: 707 x 354 x 2 = 500,556 triangles
inline constexpr std::uint32_t kPrimitives = 2;      // 1,001,112 triangles in all
inline constexpr std::uint32_t kTexturesPerMaterial = 4;
inline constexpr std::uint32_t kImageSide = 256;

inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

template <typename T>
inline void appendRaw(std::vector<std::uint8_t>& out, const std::vector<T>& values) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    out.insert(out.end(), bytes, bytes + values.size() * sizeof(T));
}

// glibc gives freed memory back to the system once the free top of the heap
// passes its trim threshold, which follows the largest freed mapping (at most
// 64 MB). A pass that frees more than that (the asset's ~68 MB) takes every
// page fault again on the next pass, while a side that frees less (the
// parser's one 28 MB buffer) keeps its pages warm. Every pair of this
// executable sets the heap to be kept before its first pass, so that both
// sides are timed on warm memory and compare their work, not the trimming.
inline void keepHeapWarm() {
    static const bool kept = [] {
        return mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 1 << 30) != 0;
    }();
    (void)kept;
}

// PNG of image number k: smooth gradients with a little noise, so that it
// compresses about as well as a photographic texture does. Odd images are
// RGBA, even ones RGB.
inline std::vector<std::uint8_t> texturePng(std::uint32_t k) {
    const std::int32_t format = k % 2 ? TextureImage::RGBA8 : TextureImage::RGB8;
    const std::uint32_t channels = k % 2 ? 4 : 3;
    TextureImage image(kImageSide, kImageSide, format, TextureImage::kFormatMask);
    auto* p = static_cast<std::uint8_t*>(image.imageNoLoad().data);
    std::uint32_t noise = 12345u + k;
    for (std::uint32_t y = 0; y < kImageSide; ++y)
        for (std::uint32_t x = 0; x < kImageSide; ++x)
            for (std::uint32_t c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const std::uint32_t smooth = (x * (c + 1) + y * (k + 1) + 40 * c) & 0xFF;
                *p++ = std::uint8_t(std::min<std::uint32_t>(255, smooth + (noise >> 29)));
            }
    std::vector<std::uint8_t> png;
    if (!TextureIO::encodePngToBuffer(png, image.imageNoLoad(), 0, true)) std::abort();
    return png;
}

// A float in JSON with enough digits to read back the same float.
inline std::string exactNumber(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

inline const std::vector<std::uint8_t>& gridGlb() {
    keepHeapWarm();
    static const std::vector<std::uint8_t> glb = [] {
        std::vector<std::uint8_t> bin;
        std::string views, accessors, primitives;
        const auto addView = [&](std::size_t offset, std::size_t length) {
            if (!views.empty()) views += ",";
            views += R"({"buffer":0,"byteOffset":)" + std::to_string(offset) + R"(,"byteLength":)" + std::to_string(length) + "}";
        };
        const auto addAccessor = [&](std::size_t view, int componentType, std::size_t count, const char* type,
                                     const std::string& bounds) {
            if (!accessors.empty()) accessors += ",";
            accessors += R"({"bufferView":)" + std::to_string(view) + R"(,"componentType":)" + std::to_string(componentType) +
                         R"(,"count":)" + std::to_string(count) + R"(,"type":")" + type + "\"" + bounds + "}";
        };
        std::size_t viewCount = 0;
        for (std::uint32_t prim = 0; prim < kPrimitives; ++prim) {
            std::vector<float> positions, normals, uvs;
            std::vector<std::uint32_t> indices;
            const std::uint32_t firstRow = prim * (kRows - 1);
            for (std::uint32_t row = 0; row < kRows; ++row) {
                const std::uint32_t y = firstRow + row;
                for (std::uint32_t x = 0; x < kColumns; ++x) {
                    positions.insert(positions.end(), {float(x) * 0.01f, float(y) * 0.01f, float((x * y) % 7) * 0.001f});
                    normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
                    uvs.insert(uvs.end(), {float(x) / (kColumns - 1), float(row) / (kRows - 1)});
                }
            }
            for (std::uint32_t row = 0; row + 1 < kRows; ++row)
                for (std::uint32_t x = 0; x + 1 < kColumns; ++x) {
                    const std::uint32_t a = row * kColumns + x, b = a + 1, c = a + kColumns, d = c + 1;
                    indices.insert(indices.end(), {a, b, d, a, d, c});
                }
            const std::size_t vertices = positions.size() / 3;
            float low[3] = {positions[0], positions[1], positions[2]}, high[3] = {low[0], low[1], low[2]};
            for (std::size_t v = 0; v < positions.size(); ++v) {
                low[v % 3] = std::min(low[v % 3], positions[v]);
                high[v % 3] = std::max(high[v % 3], positions[v]);
            }
            std::size_t offset = bin.size();
            appendRaw(bin, positions);
            addView(offset, bin.size() - offset);
            addAccessor(viewCount++, 5126, vertices, "VEC3",
                        ",\"min\":[" + exactNumber(low[0]) + "," + exactNumber(low[1]) + "," + exactNumber(low[2]) +
                            "],\"max\":[" + exactNumber(high[0]) + "," + exactNumber(high[1]) + "," + exactNumber(high[2]) + "]");
            for (const auto* values : {&normals, &uvs}) {
                offset = bin.size();
                appendRaw(bin, *values);
                addView(offset, bin.size() - offset);
                addAccessor(viewCount++, 5126, vertices, values == &normals ? "VEC3" : "VEC2", "");
            }
            offset = bin.size();
            appendRaw(bin, indices);
            addView(offset, bin.size() - offset);
            addAccessor(viewCount++, 5125, indices.size(), "SCALAR", "");
            const std::size_t a = 4 * prim;
            if (!primitives.empty()) primitives += ",";
            primitives += R"({"attributes":{"POSITION":)" + std::to_string(a) + R"(,"NORMAL":)" + std::to_string(a + 1) +
                          R"(,"TEXCOORD_0":)" + std::to_string(a + 2) + R"(},"indices":)" + std::to_string(a + 3) +
                          R"(,"material":)" + std::to_string(prim) + "}";
        }
        std::string images, textures;
        for (std::uint32_t k = 0; k < kPrimitives * kTexturesPerMaterial; ++k) {
            const std::vector<std::uint8_t> png = texturePng(k);
            while (bin.size() % 4) bin.push_back(0);
            const std::size_t offset = bin.size();
            bin.insert(bin.end(), png.begin(), png.end());
            addView(offset, png.size());
            if (k) {
                images += ",";
                textures += ",";
            }
            images += R"({"bufferView":)" + std::to_string(viewCount++) + R"(,"mimeType":"image/png"})";
            textures += R"({"source":)" + std::to_string(k) + "}";
        }
        while (bin.size() % 4) bin.push_back(0);
        const auto texture = [](std::uint32_t k) { return R"({"index":)" + std::to_string(k) + "}"; };
        const std::string materials =
            R"({"name":"painted","pbrMetallicRoughness":{"baseColorTexture":)" + texture(0) +
            R"(,"metallicRoughnessTexture":)" + texture(1) + R"(},"normalTexture":)" + texture(2) +
            R"(,"emissiveTexture":)" + texture(3) + R"(,"emissiveFactor":[1,1,1]},)" +
            R"({"name":"worn","pbrMetallicRoughness":{"baseColorTexture":)" + texture(4) +
            R"(,"metallicRoughnessTexture":)" + texture(5) + R"(},"normalTexture":)" + texture(6) +
            R"(,"occlusionTexture":)" + texture(7) + "}";
        std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                           R"(}],"bufferViews":[)" + views + R"(],"accessors":[)" + accessors +
                           R"(],"images":[)" + images + R"(],"textures":[)" + textures + R"(],"materials":[)" +
                           materials + R"(],"meshes":[{"primitives":[)" + primitives +
                           R"(]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
        while (json.size() % 4) json.push_back(' ');
        std::vector<std::uint8_t> out;
        appendU32(out, 0x46546C67);
        appendU32(out, 2);
        appendU32(out, std::uint32_t(20 + json.size() + 8 + bin.size()));
        appendU32(out, std::uint32_t(json.size()));
        appendU32(out, 0x4E4F534A);
        out.insert(out.end(), json.begin(), json.end());
        appendU32(out, std::uint32_t(bin.size()));
        appendU32(out, 0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }();
    return glb;
}

} // namespace tsnx::bench
