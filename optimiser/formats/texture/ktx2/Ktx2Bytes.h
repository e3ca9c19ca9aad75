/*
 * Builds and splits integers with byte shifts, so results depend on neither the host's byte order
 * nor pointer alignment; the append functions grow the vector, while the At functions overwrite
 * bytes in place.
 */
#pragma once
// Little-endian reads and writes of the KTX2 codec.
#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

inline std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t readU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint64_t readU64(const std::uint8_t* p) { return readU32(p) | (std::uint64_t(readU32(p + 4)) << 32); }

inline void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
inline void appendU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// The four bytes from at must already exist, as in a header reserved earlier and filled once its
// offsets are known.
inline void writeU32At(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}
inline void writeU64At(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}
// Alignment counts from the start of the vector and must not be 0. A size of 13 padded to 8
// becomes 16.
inline void padTo(std::vector<std::uint8_t>& out, std::size_t alignment) {
    while (out.size() % alignment != 0) out.push_back(0);
}

} // namespace tsnx::Ktx2
