#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "cgr/CATRM_UVRSource.h"

namespace ferrox::internal {

// An ordered sequence of (x, y, z) triples whose appends never move the
// elements already stored.
using CATRM_UVRPoints = std::deque<std::array<double, 3>>;

// Reads encoded integers (one byte up to 254, or 0xFF and a 32-bit value)
// and the compressed position and normal arrays at a source's cursor; it
// keeps no state of its own. Counts taken from the payload are checked
// against the bytes left before anything is reserved.
class CATRM_UVRDecoder
{
public:
    explicit CATRM_UVRDecoder(CATRM_UVRSource& source) : mySource(source) {}

    std::uint32_t DecodeUInt()
    {
        const std::uint8_t first = mySource.GetByte();
        return first != 0xFF ? first : mySource.GetU32();
    }
    std::int32_t DecodeInt() { return static_cast<std::int32_t>(DecodeUInt()); }
    void SkipEncodedInt(unsigned long n);

    // n positions: ceil(n / 4) code bytes of four 2-bit codes, then a count
    // and that many binary32 values; each code takes all three coordinates,
    // none (a repeat), z, or y and z from the values.
    CATRM_UVRPoints DecodePositions(unsigned long n);
    // n unit normals: a count and that many signed 16-bit values, then
    // ceil(n / 2) code bytes of two 4-bit codes; codes 0 to 5 place two
    // values and the completing component, 6 to 11 the axes, 12 to 15 give
    // a zero normal.
    CATRM_UVRPoints DecodeNormals(unsigned long n);

private:
    CATRM_UVRSource& mySource;
};

} // namespace ferrox::internal
