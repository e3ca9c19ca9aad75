/*
 * Holds the low-level codings of crate data: a chunked LZ4 container, delta-coded 32-bit integers,
 * half floats, the layouts and names of value types, and the syntax check for path elements. The
 * functions keep no state between calls. The two decoders replace their output, check lengths
 * before they read and report failure by returning false, while the matching encoders append to
 * whatever the output already holds. Multi-byte numbers are copied in the byte order of the
 * machine.
 */
#include "usdkit/CrateCoding.h"

#include <lz4.h>

#include <algorithm>

#include <cstring>
#include <unordered_map>

namespace usdkit::crate {

// The first byte holds the number of chunks. Zero means that the rest is a single block without a
// length; otherwise each chunk follows a 4-byte length. The limit caps the decompressed total over
// all chunks. After a false return out may hold partial data and must not be used.
bool decompressContainer(const char* data, std::size_t size, std::size_t limit, std::string& out, std::string& error) {
    out.clear();
    if (size < 1) {
        error = "an empty compressed block";
        return false;
    }
    const auto chunks = static_cast<unsigned char>(data[0]);
    // LZ4 expands at most 255 times (plus a little): a larger claim is false.
    auto blockLimit = [](std::size_t compressed) { return compressed * 255 + 16; };
    auto inflate = [&](const char* block, std::size_t blockSize) {
        // LZ4 takes its sizes as int, so this test has to come before the casts below.
        if (blockSize > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
            error = "a compressed block is too large";
            return false;
        }
        // Takes the tightest of three bounds, so a short block can't make the buffer grow to a
        // large limit: 100 compressed bytes get at most 25516. The subtraction can't wrap, because
        // out never grows past limit.
        std::size_t room = std::min({limit - out.size(), blockLimit(blockSize), kMaxChunk});
        std::size_t at = out.size();
        out.resize(at + room);
        // Returns the number of bytes written, or a negative value if the block is malformed or
        // needs more than room.
        int n = LZ4_decompress_safe(block, out.data() + at, static_cast<int>(blockSize), static_cast<int>(room));
        if (n < 0) {
            error = "a compressed block is malformed or larger than it may be";
            return false;
        }
        // Cuts the unused room off, so that the next chunk is appended directly behind this one's
        // data.
        out.resize(at + static_cast<std::size_t>(n));
        return true;
    };
    if (chunks == 0) return inflate(data + 1, size - 1);
    std::size_t at = 1;
    for (unsigned c = 0; c < chunks; ++c) {
        std::int32_t blockSize;
        // The position never passes size, as every advance is checked first, so this difference
        // can't wrap.
        if (size - at < 4) {
            error = "a compressed chunk header lies beyond its block";
            return false;
        }
        // Copied rather than read through a pointer, since the length may lie at an unaligned
        // address.
        std::memcpy(&blockSize, data + at, 4);
        at += 4;
        if (blockSize < 0 || static_cast<std::size_t>(blockSize) > size - at) {
            error = "a compressed chunk lies beyond its block";
            return false;
        }
        if (!inflate(data + at, static_cast<std::size_t>(blockSize))) return false;
        at += static_cast<std::size_t>(blockSize);
    }
    return true;
}

void compressContainer(const char* data, std::size_t size, std::string& out) {
    // Appends one block, preceded by its compressed length if sized is set. Places in out are kept
    // as offsets, because growing the string can move its storage.
    auto block = [&](const char* src, std::size_t n, bool sized) {
        // The worst-case size for n bytes, so incompressible data still fits. The surplus is cut
        // off once the real length is known.
        const int bound = LZ4_compressBound(static_cast<int>(n));
        std::size_t at = out.size();
        // Reserves the length field, which can be filled in only after compression.
        if (sized) out.append(4, '\0');
        std::size_t body = out.size();
        out.resize(body + static_cast<std::size_t>(bound));
        int written = LZ4_compress_default(src, out.data() + body, static_cast<int>(n), bound);
        out.resize(body + static_cast<std::size_t>(written));
        if (sized) {
            std::int32_t w = written;
            std::memcpy(out.data() + at, &w, 4);
        }
    };
    // Input that fits one chunk, empty input included, takes the form without a length. The
    // chunked form below therefore starts at 2 chunks, and a count of 0 stays unambiguous.
    if (size <= kMaxChunk) {
        out.push_back('\0');
        block(data, size, false);
        return;
    }
    // Rounds up: two and a half chunks of data give 3, exactly two give 2. The last chunk takes
    // what remains.
    const std::size_t chunks = (size + kMaxChunk - 1) / kMaxChunk;
    out.push_back(static_cast<char>(chunks));
    for (std::size_t c = 0; c < chunks; ++c) {
        std::size_t n = std::min(kMaxChunk, size - c * kMaxChunk);
        block(data + c * kMaxChunk, n, true);
    }
}

// Reads the common delta (4 bytes), then a 2-bit code per value, then the deltas that differ from
// the common one, in 1, 2 or 4 bytes. The number of values isn't stored, so the caller must pass
// the n that was encoded.
bool decodeInts(const std::string& encoded, std::size_t n, std::vector<std::int32_t>& out) {
    out.clear();
    // Four codes share a byte, rounded up: 5 values need 2 bytes.
    const std::size_t codeBytes = (2 * n + 7) / 8;
    // The first test keeps the subtraction from wrapping. Both come before out is sized, so input
    // too short for its codes is refused without allocating n values.
    if (encoded.size() < 4 || encoded.size() - 4 < codeBytes) return false;
    std::int32_t common;
    std::memcpy(&common, encoded.data(), 4);
    const auto* codes = reinterpret_cast<const unsigned char*>(encoded.data() + 4);
    const char* p = encoded.data() + 4 + codeBytes;
    const char* end = encoded.data() + encoded.size();
    out.resize(n);
    std::int32_t previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The codes fill each byte from its low bits: value 6 sits in byte 1, shifted by 4.
        const unsigned code = (codes[i / 4] >> (2 * (i % 4))) & 3;
        std::int32_t delta;
        if (code == 0) delta = common;
        else {
            const std::size_t width = code == 1 ? 1 : code == 2 ? 2 : 4;
            if (static_cast<std::size_t>(end - p) < width) return false;
            // The signed type extends the sign, so the byte 0xFE becomes -2.
            if (code == 1) delta = static_cast<std::int8_t>(*p);
            else if (code == 2) { std::int16_t s; std::memcpy(&s, p, 2); delta = s; }
            else std::memcpy(&delta, p, 4);
            p += width;
        }
        // Adds as unsigned, where wrapping is defined. The encoder subtracts the same way, so even
        // a step from the largest to the smallest integer, stored as delta 1, comes back exactly.
        previous = static_cast<std::int32_t>(static_cast<std::uint32_t>(previous) + static_cast<std::uint32_t>(delta));
        out[i] = previous;
    }
    return true;
}

// Works in two passes, as the commonest delta must be known before any code is written. The values
// 10, 20, 21, 22 give the deltas 10, 10, 1, 1; the common one is 1, the code byte is 5 and two
// payload bytes follow, 7 bytes in all instead of 16.
void encodeInts(const std::vector<std::int32_t>& values, std::string& out) {
    const std::size_t n = values.size();
    std::vector<std::int32_t> deltas(n);
    std::unordered_map<std::int32_t, std::size_t> counts;
    std::int32_t previous = 0, common = 0;
    std::size_t best = 0;
    for (std::size_t i = 0; i < n; ++i) {
        deltas[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) - static_cast<std::uint32_t>(previous));
        previous = values[i];
        std::size_t c = ++counts[deltas[i]];
        // On equal counts the smaller delta wins, so the same values give the same bytes whatever
        // order they come to the lead in.
        if (c > best || (c == best && deltas[i] < common)) { best = c; common = deltas[i]; }
    }
    std::size_t at = out.size();
    // Zero-filled because the codes are merged in with OR below; the payload grows behind this
    // area.
    out.append(4 + (2 * n + 7) / 8, '\0');
    std::memcpy(out.data() + at, &common, 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t d = deltas[i];
        unsigned code;
        // Tested first, since the common delta costs no payload even where it would need 4 bytes.
        if (d == common) code = 0;
        else if (d >= -128 && d <= 127) { code = 1; out.push_back(static_cast<char>(static_cast<std::int8_t>(d))); }
        else if (d >= -32768 && d <= 32767) {
            code = 2;
            std::int16_t s = static_cast<std::int16_t>(d);
            out.append(reinterpret_cast<const char*>(&s), 2);
        } else { code = 3; out.append(reinterpret_cast<const char*>(&d), 4); }
        out[at + 4 + i / 4] = static_cast<char>(static_cast<unsigned char>(out[at + 4 + i / 4]) | (code << (2 * (i % 4))));
    }
}

} // namespace usdkit::crate

namespace usdkit::crate {

// Every half value fits a float exactly. Normal numbers just have their exponent rebiased from 15
// to 127: 0x3C00 has exponent 15, which becomes 127, giving 1.0. Infinities and NaNs keep their
// mantissa bits.
float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = (h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FFu, bits;
    if (exponent == 0) {
        if (mantissa == 0) bits = sign;
        else {
            // A subnormal half is a normal float, so its mantissa is shifted up until the implicit
            // bit appears. For h = 1 that takes 10 shifts, the exponent falls from 113 to 103, and
            // the result is 2^-24.
            exponent = 127 - 15 + 1;
            while (!(mantissa & 0x400u)) { mantissa <<= 1; --exponent; }
            bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
        }
    } else if (exponent == 31) bits = sign | 0x7F800000u | (mantissa << 13);
    else bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Rounds to the nearest half, with ties going to the even mantissa.
std::uint16_t floatToHalf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t exponent = (bits >> 23) & 0xFF, mantissa = bits & 0x7FFFFFu;
    // A NaN keeps its sign but not its payload: setting one fixed mantissa bit ensures that it
    // doesn't turn into an infinity.
    if (exponent == 255) return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0));
    const int e = static_cast<int>(exponent) - 127 + 15;
    // Magnitudes of 65536 and above become infinity.
    if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (e <= 0) {
        // Below 2^-25, less than half the smallest subnormal, the result is a signed zero. Float
        // zeros and float subnormals leave here too.
        if (e < -10) return sign;
        // Makes the implicit leading bit explicit, since a subnormal half has none. The shift
        // below then runs from 14 to 24.
        const std::uint32_t m = mantissa | 0x800000u;
        const int shift = 14 - e;
        std::uint32_t half = m >> shift;
        const std::uint32_t rest = m & ((1u << shift) - 1), halfway = 1u << (shift - 1);
        // Rounding up may reach 0x400, which is the correct encoding of the smallest normal half.
        if (rest > halfway || (rest == halfway && (half & 1))) ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
    // The 13 bits that don't fit. For 65520 they are exactly 0x1000 and the kept mantissa is odd,
    // so it rounds up to 0x7C00, infinity.
    const std::uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1))) ++half; // may carry into the exponent, as it should
    return static_cast<std::uint16_t>(sign | half);
}

// Each entry gives the component count, the bytes per component, a letter for the component kind,
// whether it is integral and whether it is a quaternion. Matrix4d thus takes 16 x 8 = 128 bytes.
// Types without a case, such as String and Dictionary, get a default layout.
NumericLayout numericLayout(Type type) {
    switch (type) {
    case Bool: return {1, 1, 'b', true, false};
    case UChar: return {1, 1, 'c', true, false};
    case Int: return {1, 4, 'i', true, false};
    case UInt: return {1, 4, 'u', true, false};
    case Int64: return {1, 8, 'l', true, false};
    case UInt64: return {1, 8, 'L', true, false};
    case Half: return {1, 2, 'h', false, false};
    case Float: return {1, 4, 'f', false, false};
    case Double: case TimeCode: return {1, 8, 'd', false, false};
    case Matrix2d: return {4, 8, 'd', false, false};
    case Matrix3d: return {9, 8, 'd', false, false};
    case Matrix4d: return {16, 8, 'd', false, false};
    case Quatd: return {4, 8, 'd', false, true};
    case Quatf: return {4, 4, 'f', false, true};
    case Quath: return {4, 2, 'h', false, true};
    case Vec2d: return {2, 8, 'd', false, false};
    case Vec2f: return {2, 4, 'f', false, false};
    case Vec2h: return {2, 2, 'h', false, false};
    case Vec2i: return {2, 4, 'i', true, false};
    case Vec3d: return {3, 8, 'd', false, false};
    case Vec3f: return {3, 4, 'f', false, false};
    case Vec3h: return {3, 2, 'h', false, false};
    case Vec3i: return {3, 4, 'i', true, false};
    case Vec4d: return {4, 8, 'd', false, false};
    case Vec4f: return {4, 4, 'f', false, false};
    case Vec4h: return {4, 2, 'h', false, false};
    case Vec4i: return {4, 4, 'i', true, false};
    default: return {};
    }
}

namespace {
struct NameEntry {
    const char* name;
    Type type;
};
// Order matters: typeNameOf returns the first match, so the base names must stay ahead of the
// roles. Otherwise Matrix4d could be written as frame4d.
constexpr NameEntry kNames[] = {
    {"bool", Bool}, {"uchar", UChar}, {"int", Int}, {"uint", UInt}, {"int64", Int64}, {"uint64", UInt64},
    {"half", Half}, {"float", Float}, {"double", Double}, {"string", String}, {"token", Token},
    {"asset", AssetPath}, {"matrix2d", Matrix2d}, {"matrix3d", Matrix3d}, {"matrix4d", Matrix4d},
    {"quatd", Quatd}, {"quatf", Quatf}, {"quath", Quath}, {"double2", Vec2d}, {"float2", Vec2f},
    {"half2", Vec2h}, {"int2", Vec2i}, {"double3", Vec3d}, {"float3", Vec3f}, {"half3", Vec3h},
    {"int3", Vec3i}, {"double4", Vec4d}, {"float4", Vec4f}, {"half4", Vec4h}, {"int4", Vec4i},
    {"dictionary", Dictionary}, {"timecode", TimeCode},
    // Roles: stored as their base types.
    {"frame4d", Matrix4d}, {"point3f", Vec3f}, {"point3d", Vec3d}, {"point3h", Vec3h},
    {"normal3f", Vec3f}, {"normal3d", Vec3d}, {"normal3h", Vec3h}, {"vector3f", Vec3f},
    {"vector3d", Vec3d}, {"vector3h", Vec3h}, {"color3f", Vec3f}, {"color3d", Vec3d}, {"color3h", Vec3h},
    {"color4f", Vec4f}, {"color4d", Vec4d}, {"color4h", Vec4h}, {"texCoord2f", Vec2f},
    {"texCoord2d", Vec2d}, {"texCoord2h", Vec2h}, {"texCoord3f", Vec3f}, {"texCoord3d", Vec3d},
    {"texCoord3h", Vec3h},
};
} // namespace

const char* typeNameOf(Type type) {
    for (const auto& e : kNames)
        if (e.type == type) return e.name;
    return "";
}

// Not a full inverse of typeNameOf, as roles are lost: color3f gives Vec3f, whose name is float3.
// Unknown names give Invalid.
Type typeOfName(const std::string& name) {
    for (const auto& e : kNames)
        if (name == e.name) return e.type;
    return Invalid;
}

} // namespace usdkit::crate

namespace usdkit::crate {

namespace {
// Checks the half-open range [begin, end). Plain ASCII comparisons keep the result independent of
// the locale; an empty range or a leading digit fails.
bool identifier(const std::string& s, std::size_t begin, std::size_t end) {
    if (begin >= end) return false;
    for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (i > begin && c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}
} // namespace

bool validPathElement(const std::string& e, bool property) {
    if (property) {
        std::size_t begin = 0;
        // Each piece between colons must be an identifier: primvars:st is checked as [0, 8) and
        // [9, 11). A doubled, leading or trailing colon leaves an empty piece and fails.
        for (;;) {
            const std::size_t colon = e.find(':', begin);
            const std::size_t end = colon == std::string::npos ? e.size() : colon;
            if (!identifier(e, begin, end)) return false;
            if (colon == std::string::npos) return true;
            begin = colon + 1;
        }
    }
    if (!e.empty() && e.front() == '{') {
        const std::size_t eq = e.find('=');
        // A variant selection such as {shade=red}. The set name must be an identifier, but the
        // selection may be empty: {a=} has the minimum length of 4.
        if (e.size() < 4 || e.back() != '}' || eq == std::string::npos || !identifier(e, 1, eq)) return false;
        // The selection is freer than an identifier and may start with a digit or hold bytes above
        // ASCII. Refused are control characters and the marks that delimit paths, a second equals
        // sign among them.
        for (std::size_t i = eq + 1; i + 1 < e.size(); ++i)
            if (std::strchr("{}=/.[]", e[i]) || static_cast<unsigned char>(e[i]) < 0x20) return false;
        return true;
    }
    return identifier(e, 0, e.size());
}

} // namespace usdkit::crate
