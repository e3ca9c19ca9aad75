/*
 * Unpacks positions and normals stored as small codes plus a separate list of values. Each block
 * is first claimed with Need and then passed by moving the source's cursor; after that the codes
 * are walked while k marks the next unused value. A code tells how many values its entry takes,
 * and that number is tested against the stored total before they are read. The order differs:
 * positions have their codes first, normals their values.
 */
#include "cgr/CATRM_UVRDecoder.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

namespace {

[[noreturn]] void RaiseValues(const CATRM_UVRSource& source, const char* what)
{
    RaiseInvalidSource(std::string("Tessellation ") + what + " use more values than stored, at byte " +
                       std::to_string(source.Offset()));
}

// Copies through memcpy because the bytes need not be aligned, and swaps on big-endian hosts
// because the stream is little-endian.
float FloatAt(const std::uint8_t* bytes)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, bytes, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) {
        bits = __builtin_bswap32(bits);
    }
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void CATRM_UVRDecoder::SkipEncodedInt(unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i) {
        // An encoded integer is one byte, unless that byte is 0xFF, in which case four more
        // follow.
        if (mySource.GetByte() == 0xFF) {
            mySource.Skip(4);
        }
    }
}

CATRM_UVRPoints CATRM_UVRDecoder::DecodePositions(unsigned long n)
{
    CATRM_UVRPoints points;
    if (n == 0) {
        return points;
    }
    // A position needs a quarter of a code byte at least.
    const std::size_t codeBytes = (static_cast<std::size_t>(n) + 3) / 4;
    mySource.Need(codeBytes);
    const std::uint8_t* codes = mySource.cursor;
    mySource.cursor += codeBytes;
    const std::uint32_t m = DecodeUInt();
    mySource.Need(std::size_t(m) * 4);
    const std::uint8_t* values = mySource.cursor;
    mySource.cursor += std::size_t(m) * 4;
    // Values taken per code: 0 replaces x, y and z, 1 repeats the previous position, 2 replaces z,
    // and 3 replaces y and z. The rest carries over, so after (1, 2, 3) a code 2 with value 9
    // gives (1, 2, 9).
    static constexpr std::uint8_t used[4] = {3, 0, 1, 2};
    float x = 0.0F, y = 0.0F, z = 0.0F;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Four codes share a byte, lowest bits first: i = 5 uses bits 2 and 3 of byte 1.
        const unsigned code = (codes[i / 4] >> (2 * (i % 4))) & 3u;
        if (k + used[code] > m) {
            RaiseValues(mySource, "positions");
        }
        const std::uint8_t* v = values + 4 * k;
        switch (code) {
        case 0:
            x = FloatAt(v);
            y = FloatAt(v + 4);
            z = FloatAt(v + 8);
            break;
        case 2:
            z = FloatAt(v);
            break;
        case 3:
            y = FloatAt(v);
            z = FloatAt(v + 4);
            break;
        default:
            break;
        }
        k += used[code];
        points.push_back({x, y, z});
    }
    return points;
}

CATRM_UVRPoints CATRM_UVRDecoder::DecodeNormals(unsigned long n)
{
    CATRM_UVRPoints normals;
    if (n == 0) {
        return normals;
    }
    const std::uint32_t m = DecodeUInt();
    mySource.Need(std::size_t(m) * 2);
    const std::uint8_t* values = mySource.cursor;
    mySource.cursor += std::size_t(m) * 2;
    // A normal needs half a code byte at least.
    const std::size_t codeBytes = (static_cast<std::size_t>(n) + 1) / 2;
    mySource.Need(codeBytes);
    const std::uint8_t* codes = mySource.cursor;
    mySource.cursor += codeBytes;
    float factor = 0.0F;
    const std::uint32_t factorBits = 0x38000100u;
    std::memcpy(&factor, &factorBits, sizeof factor);
    // For codes 0 to 5: the component that takes d, its sign, and the two
    // that take a and b, in order.
    static constexpr struct
    {
        std::uint8_t d, a, b;
        float sign;
    } placed[6] = {{0, 1, 2, 1.0F},  {0, 1, 2, -1.0F}, {1, 0, 2, 1.0F},
                   {1, 0, 2, -1.0F}, {2, 0, 1, 1.0F},  {2, 0, 1, -1.0F}};
    static constexpr float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned code = (codes[i / 2] >> (4 * (i % 2))) & 15u;
        float normal[3] = {0.0F, 0.0F, 0.0F};
        if (code < 6) {
            if (k + 2 > m) {
                RaiseValues(mySource, "normals");
            }
            const std::uint8_t* s = values + 2 * k;
            const float a = static_cast<float>(static_cast<std::int16_t>(s[0] | s[1] << 8)) * factor;
            const float b = static_cast<float>(static_cast<std::int16_t>(s[2] | s[3] << 8)) * factor;
            k += 2;
            // Outside the unit disc (rounding) the completing component is 0,
            // not the root of a negative number.
            const float rest = 1.0F - (a * a + b * b);
            // The third component follows from unit length, and the code gives its axis and sign.
            // With code 3, a = 0.6 and b = 0 give (0.6, -0.8, 0).
            const float d = rest > 0.0F ? std::sqrt(rest) : 0.0F;
            const auto& p = placed[code];
            normal[p.d] = p.sign * d;
            normal[p.a] = a;
            normal[p.b] = b;
        } else if (code < 12) {
            normal[0] = axes[code - 6][0];
            normal[1] = axes[code - 6][1];
            normal[2] = axes[code - 6][2];
        }
        normals.push_back({normal[0], normal[1], normal[2]});
    }
    return normals;
}

} // namespace ferrox::internal
