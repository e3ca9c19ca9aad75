#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// A bounded cursor over bytes that the caller keeps alive. Every read checks
// what remains first; a read past the end raises CATRM_InvalidSource naming
// what was being read and the offset it started at ("<what> at <n>:
// truncated"), so no reader of the module ever looks beyond its data.
// Offsets count from the start of the bytes the reader was made over, plus
// the base offset given (the position of those bytes in a larger stream).
class CATBase_ByteReader
{
public:
    CATBase_ByteReader() = default;
    CATBase_ByteReader(const unsigned char* data, std::size_t size, std::size_t baseOffset = 0)
        : myData(data), mySize(size), myBase(baseOffset)
    {
    }
    explicit CATBase_ByteReader(std::span<const unsigned char> bytes, std::size_t baseOffset = 0)
        : CATBase_ByteReader(bytes.data(), bytes.size(), baseOffset)
    {
    }
    // The kit view's bytes from its cursor to its end.
    explicit CATBase_ByteReader(const ferrox::Base_ByteView& view, std::size_t baseOffset = 0)
        : CATBase_ByteReader(view.cursor, view.Remaining(), baseOffset)
    {
    }
    // The rest as a kit view.
    ferrox::Base_ByteView RestView() const { return ferrox::Base_ByteView(myData + myPos, mySize - myPos); }

    std::size_t Size() const { return mySize; }
    std::size_t Position() const { return myPos; }
    std::size_t Remaining() const { return mySize - myPos; }
    bool AtEnd() const { return myPos == mySize; }
    // Offset of the cursor as messages name it.
    std::size_t Offset() const { return myBase + myPos; }
    const unsigned char* Cursor() const { return myData + myPos; }
    std::span<const unsigned char> Rest() const { return {myData + myPos, mySize - myPos}; }

    // Raises unless n more bytes are there.
    void Need(std::size_t n, std::string_view what) const
    {
        if (n > mySize - myPos) {
            Truncated(what);
        }
    }
    void Skip(std::size_t n, std::string_view what)
    {
        Need(n, what);
        myPos += n;
    }
    void Seek(std::size_t position, std::string_view what)
    {
        if (position > mySize) {
            Truncated(what);
        }
        myPos = position;
    }
    std::span<const unsigned char> Bytes(std::size_t n, std::string_view what)
    {
        Need(n, what);
        std::span<const unsigned char> result(myData + myPos, n);
        myPos += n;
        return result;
    }
    std::string_view Text(std::size_t n, std::string_view what)
    {
        const auto bytes = Bytes(n, what);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    // The bytes up to a NUL, moving past the NUL; a missing NUL is truncation.
    std::string_view NulTerminatedText(std::string_view what);

    std::uint8_t U8(std::string_view what)
    {
        Need(1, what);
        return myData[myPos++];
    }
    std::uint16_t LE16(std::string_view what) { return static_cast<std::uint16_t>(LittleEndian(2, what)); }
    std::uint32_t LE32(std::string_view what) { return static_cast<std::uint32_t>(LittleEndian(4, what)); }
    std::uint64_t LE64(std::string_view what) { return LittleEndian(8, what); }
    std::uint16_t BE16(std::string_view what) { return static_cast<std::uint16_t>(BigEndian(2, what)); }
    std::uint32_t BE32(std::string_view what) { return static_cast<std::uint32_t>(BigEndian(4, what)); }
    double LEDouble(std::string_view what)
    {
        const std::uint64_t bits = LE64(what);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // n bytes (0 to 8) as an unsigned little-endian number.
    std::uint64_t LittleEndian(std::size_t n, std::string_view what)
    {
        Need(n, what);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            value |= static_cast<std::uint64_t>(myData[myPos + i]) << (8 * i);
        }
        myPos += n;
        return value;
    }
    std::uint64_t BigEndian(std::size_t n, std::string_view what)
    {
        Need(n, what);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            value = (value << 8) | myData[myPos + i];
        }
        myPos += n;
        return value;
    }

    [[noreturn]] void Truncated(std::string_view what) const;
    [[noreturn]] void Invalid(std::string_view what, std::string_view reason) const;

private:
    const unsigned char* myData = nullptr;
    std::size_t mySize = 0;
    std::size_t myPos = 0;
    std::size_t myBase = 0;
};

} // namespace ferrox::internal
