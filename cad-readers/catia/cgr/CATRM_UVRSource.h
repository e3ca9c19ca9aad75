#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ferrox::internal {

// The cursor over one tessellation payload, which it does not own: plain
// little-endian reads, bit fields handed out least significant first from
// whole 32-bit words, and big-endian packed integers. Every read checks the
// bytes left first; a read past the end raises CATRM_InvalidSource
// "Truncated tessellation payload at byte <n>", n counted from the
// payload's first byte.
class CATRM_UVRSource
{
public:
    CATRM_UVRSource(const std::uint8_t* data, std::size_t size) : cursor(data), end(data + size), myOrigin(data) {}

    std::size_t Offset() const { return static_cast<std::size_t>(cursor - myOrigin); }
    std::size_t Remaining() const { return static_cast<std::size_t>(end - cursor); }
    void Need(std::size_t count) const
    {
        if (count > Remaining()) {
            RaiseTruncated();
        }
    }
    [[noreturn]] void RaiseTruncated() const;

    std::uint8_t GetByte()
    {
        Need(1);
        return *cursor++;
    }
    bool GetBool() { return GetByte() != 0; }
    std::uint16_t GetU16()
    {
        Need(2);
        const auto value = static_cast<std::uint16_t>(cursor[0] | cursor[1] << 8);
        cursor += 2;
        return value;
    }
    std::uint32_t GetU32()
    {
        Need(4);
        const std::uint32_t value = static_cast<std::uint32_t>(cursor[0]) | static_cast<std::uint32_t>(cursor[1]) << 8 |
                                    static_cast<std::uint32_t>(cursor[2]) << 16 |
                                    static_cast<std::uint32_t>(cursor[3]) << 24;
        cursor += 4;
        return value;
    }
    float GetFloat()
    {
        const std::uint32_t bits = GetU32();
        float value = 0.0F;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void Skip(std::size_t count)
    {
        Need(count);
        cursor += count;
    }

    // The next n bits (0 to 32); a wider field is an error.
    std::uint32_t GetBits(unsigned long n);
    static unsigned GetBitWidthForValue(unsigned value);
    static unsigned GetBytesWidthForValue(unsigned value);
    // 1 to 3 bytes big-endian, 4 an encoded integer, 0 and above 4 nothing.
    std::uint32_t UnpackCBytes(unsigned long n);

    std::uint32_t reservoir = 0;
    std::uint32_t reservoirCount = 0;
    const std::uint8_t* cursor;
    const std::uint8_t* end;

private:
    const std::uint8_t* myOrigin;
};

} // namespace ferrox::internal
