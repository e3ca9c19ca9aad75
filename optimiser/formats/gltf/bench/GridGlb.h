#pragma once
// The GLB the glTF benchmarks read and write, made in memory: a grid of about
// one million triangles with positions, normals and UVs.
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::bench {

inline constexpr std::uint32_t kSide = 708; // 707 x 707 x 2 = 999,698 triangles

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

inline const std::vector<std::uint8_t>& gridGlb() {
    keepHeapWarm();
    static const std::vector<std::uint8_t> glb = [] {
        std::vector<float> positions, normals, uvs;
        std::vector<std::uint32_t> indices;
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                positions.insert(positions.end(), {float(x) * 0.01f, float(y) * 0.01f, float((x * y) % 7) * 0.001f});
                normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
                uvs.insert(uvs.end(), {float(x) / (kSide - 1), float(y) / (kSide - 1)});
            }
        }
        for (std::uint32_t y = 0; y + 1 < kSide; ++y) {
            for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
                const std::uint32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        }
        std::vector<std::uint8_t> bin;
        appendRaw(bin, positions);
        appendRaw(bin, normals);
        appendRaw(bin, uvs);
        appendRaw(bin, indices);
        const std::size_t p = positions.size() * 4, n = normals.size() * 4, u = uvs.size() * 4, i = indices.size() * 4;
        const std::size_t vertices = positions.size() / 3;
        std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                           R"(}],"bufferViews":[)" +
                           R"({"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(p) + "}," +
                           R"({"buffer":0,"byteOffset":)" + std::to_string(p) + R"(,"byteLength":)" + std::to_string(n) + "}," +
                           R"({"buffer":0,"byteOffset":)" + std::to_string(p + n) + R"(,"byteLength":)" + std::to_string(u) + "}," +
                           R"({"buffer":0,"byteOffset":)" + std::to_string(p + n + u) + R"(,"byteLength":)" + std::to_string(i) + "}]," +
                           R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(vertices) +
                           R"(,"type":"VEC3","min":[0,0,0],"max":[8,8,0.01]},)" +
                           R"({"bufferView":1,"componentType":5126,"count":)" + std::to_string(vertices) + R"(,"type":"VEC3"},)" +
                           R"({"bufferView":2,"componentType":5126,"count":)" + std::to_string(vertices) + R"(,"type":"VEC2"},)" +
                           R"({"bufferView":3,"componentType":5125,"count":)" + std::to_string(indices.size()) + R"(,"type":"SCALAR"}],)" +
                           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3}]}],)" +
                           R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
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
