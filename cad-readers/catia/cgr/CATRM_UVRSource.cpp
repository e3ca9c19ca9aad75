/*
 * Holds the larger reads of the payload cursor. GetBits keeps the unread bits of its last 32-bit
 * word in the reservoir, while byte reads go on from the cursor behind that word, so the two kinds
 * of read can be mixed.
 */
#include "cgr/CATRM_UVRSource.h"

#include <bit>
#include <string>

#include "base/CATRM_InvalidSource.h"
#include "cgr/CATRM_UVRDecoder.h"

namespace ferrox::internal {

void CATRM_UVRSource::RaiseTruncated() const
{
    RaiseInvalidSource("Truncated tessellation payload at byte " + std::to_string(Offset()));
}

std::uint32_t CATRM_UVRSource::GetBits(unsigned long n)
{
    if (n == 0) {
        return 0;
    }
    if (n > 32) {
        RaiseInvalidSource("Bit field of " + std::to_string(n) + " bits in tessellation payload at byte " +
                           std::to_string(Offset()));
    }
    // 64-bit arithmetic: a shift by the full 32 bits is then defined.
    const auto mask = [](std::uint64_t bits) { return (std::uint64_t(1) << bits) - 1; };
    if (reservoirCount >= n) {
        const auto value = static_cast<std::uint32_t>(reservoir & mask(n));
        reservoir = static_cast<std::uint32_t>(std::uint64_t(reservoir) >> n);
        reservoirCount -= static_cast<std::uint32_t>(n);
        return value;
    }
    // The old bits become the low part. With 5 bits left and n = 8, k is 3: the new word's lowest
    // 3 bits land at bits 5 to 7, and its other 29 stay for the next call.
    const std::uint64_t k = n - reservoirCount;
    const std::uint64_t word = GetU32();
    const auto value = static_cast<std::uint32_t>(((word & mask(k)) << reservoirCount) | reservoir);
    reservoir = static_cast<std::uint32_t>(word >> k);
    reservoirCount = static_cast<std::uint32_t>(32 - k);
    return value;
}

unsigned CATRM_UVRSource::GetBitWidthForValue(unsigned value)
{
    // 0 has width 0, 255 has 8 and 256 has 9.
    return static_cast<unsigned>(std::bit_width(value));
}

unsigned CATRM_UVRSource::GetBytesWidthForValue(unsigned value)
{
    // Rounds up to whole bytes: 256 has 9 bits, and (9 + 7) / 8 gives 2.
    return (GetBitWidthForValue(value) + 7) / 8;
}

std::uint32_t CATRM_UVRSource::UnpackCBytes(unsigned long n)
{
    if (n == 4) {
        return CATRM_UVRDecoder(*this).DecodeUInt();
    }
    if (n == 0 || n > 4) {
        return 0;
    }
    Need(n);
    std::uint32_t value = 0;
    for (unsigned long i = 0; i < n; ++i) {
        value = value << 8 | *cursor++;
    }
    return value;
}

} // namespace ferrox::internal
