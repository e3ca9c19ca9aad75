#pragma once
// Small glTF documents for the tests: GLB containers made from JSON text and
// a binary chunk, and the binary data of simple meshes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tsnx::test {

inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A GLB file: the JSON chunk padded with blanks, the BIN chunk (when given)
// with zeros.
inline std::vector<std::uint8_t> makeGlb(std::string json, std::vector<std::uint8_t> bin = {}) {
    while (json.size() % 4) json.push_back(' ');
    while (bin.size() % 4) bin.push_back(0);
    std::vector<std::uint8_t> out;
    const std::uint32_t total = 12 + 8 + std::uint32_t(json.size()) + (bin.empty() ? 0 : 8 + std::uint32_t(bin.size()));
    appendU32(out, 0x46546C67);
    appendU32(out, 2);
    appendU32(out, total);
    appendU32(out, std::uint32_t(json.size()));
    appendU32(out, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    if (!bin.empty()) {
        appendU32(out, std::uint32_t(bin.size()));
        appendU32(out, 0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

template <typename T>
void appendValues(std::vector<std::uint8_t>& out, std::initializer_list<T> values) {
    for (T v : values) {
        std::uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }
}

// One triangle: 3 float positions (36 bytes) at 0, 3 unsigned-short indices
// (6 bytes, padded to 8) at 36.
inline std::vector<std::uint8_t> triangleBin() {
    std::vector<std::uint8_t> bin;
    appendValues<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    appendValues<std::uint16_t>(bin, {0, 1, 2, 0});
    return bin;
}

// Buffer views 0 (positions) and 1 (indices) and accessors 0 (POSITION) and
// 1 (indices) over triangleBin(); meshes, nodes and scenes come from the caller.
inline std::string triangleDocument(const std::string& rest, const std::string& accessorExtra = "",
                                    int indexComponentType = 5123) {
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":44}],)"
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":8}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
           R"({"bufferView":1,"componentType":)" + std::to_string(indexComponentType) +
           R"(,"count":3,"type":"SCALAR"})" + accessorExtra + "]," + rest + "}";
}

} // namespace tsnx::test
