#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "kit/Base/Base_Allocator.h"
#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// Decodes the compact number forms of specification containers at the cursor
// of a byte view that the caller owns; every copy advances the same view.
// Each form starts with a code byte: a window of codes carries a small value
// alone, an escape code is followed by a signed 32-bit little-endian value,
// and every other code is the high byte of a two-byte value. Doubles have
// one-byte codes for 1, 0 and -1.
// Every read checks the bytes left first; a read past the view's end raises
// CATRM_InvalidSource "Truncated specification container at byte <n>", where
// n counts from the origin given (the container's first byte).
class CATRM_OSMSourceParser
{
public:
    using ByteBuffer = std::vector<unsigned char, ferrox::Base_Allocator<unsigned char>>;

    // The origin defaults to the view's cursor at construction.
    explicit CATRM_OSMSourceParser(ferrox::Base_ByteView* view, const std::uint8_t* origin = nullptr)
        : myView(view), myOrigin(origin != nullptr ? origin : view->cursor)
    {
    }

    ferrox::Base_ByteView& View() const { return *myView; }
    // Offset of the cursor from the origin.
    std::size_t Offset() const { return static_cast<std::size_t>(myView->cursor - myOrigin); }

    // Form I: escape 0x80, codes 0x81..0xD0 give 0 to 79, every other code c
    // is the high byte (c + 0x2F) mod 256 of a two-byte value.
    void Decode(int& value) const { value = DecodeForm(0x80, 0x81, 0xD0, 0x2F); }
    int DecodePositiveI32() const { return DecodeForm(0x80, 0x81, 0xD0, 0x2F); }
    // Form S: escape 0x32, codes 0x33..0xFD give 0 to 202, other codes give
    // the high byte (c + 2) mod 256.
    int DecodeStringIndex() const { return DecodeForm(0x32, 0x33, 0xFD, 0x02); }
    // Form B: escape 0xE5, codes 0xE6..0xFC give 0 to 22, other codes give
    // the high byte (c + 3) mod 256.
    int DecodeBufferSize() const { return DecodeForm(0xE5, 0xE6, 0xFC, 0x03); }

    // Form D: 0xE6 and 8 bytes of a little-endian double, 0xE7 1.0, 0xE8
    // 0.0, 0xE9 -1.0; any other code leaves the destination as it was.
    void Decode(double& value) const
    {
        switch (Byte()) {
        case 0xE6: {
            Need(8);
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits |= static_cast<std::uint64_t>(myView->cursor[i]) << (8 * i);
            }
            myView->cursor += 8;
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 0xE7:
            value = 1.0;
            break;
        case 0xE8:
            value = 0.0;
            break;
        case 0xE9:
            value = -1.0;
            break;
        default:
            break;
        }
    }

    // A size in form B, then that many bytes, copied. A negative size raises
    // "Negative buffer size in specification container at byte <n>" (n the
    // offset of the size), a size past the end the truncation error; both
    // before anything is reserved.
    ByteBuffer ParseByteBuffer() const;
    // The same read without the copy: the buffer's bytes inside the view.
    // A size of one byte (codes 0xE6..0xFC, 0 to 22 bytes) whose bytes are
    // there is read here; every other form by the full read.
    std::span<const std::uint8_t> ParseByteBufferView() const
    {
        if (myView->cursor < myView->end) {
            const unsigned code = *myView->cursor;
            const std::size_t count = code - 0xE6u;
            if (code >= 0xE6 && code <= 0xFC && count < static_cast<std::size_t>(myView->end - myView->cursor)) {
                const std::span<const std::uint8_t> bytes(myView->cursor + 1, count);
                myView->cursor += count + 1;
                return bytes;
            }
        }
        return ParseAnyByteBufferView();
    }

    // One raw byte.
    unsigned char Byte() const
    {
        Need(1);
        return *myView->cursor++;
    }
    // Raises the truncation error unless n more bytes are there.
    void Need(std::size_t n) const
    {
        if (n > myView->Remaining()) {
            RaiseTruncated();
        }
    }
    [[noreturn]] void RaiseTruncated() const;

private:
    std::span<const std::uint8_t> ParseAnyByteBufferView() const;
    int DecodeForm(unsigned escape, unsigned first, unsigned last, unsigned highShift) const
    {
        const unsigned code = Byte();
        if (code == escape) {
            Need(4);
            const std::uint32_t word = static_cast<std::uint32_t>(myView->cursor[0]) |
                                       static_cast<std::uint32_t>(myView->cursor[1]) << 8 |
                                       static_cast<std::uint32_t>(myView->cursor[2]) << 16 |
                                       static_cast<std::uint32_t>(myView->cursor[3]) << 24;
            myView->cursor += 4;
            return static_cast<int>(word);
        }
        if (code >= first && code <= last) {
            return static_cast<int>(code - first);
        }
        const unsigned high = (code + highShift) & 0xFFu;
        return static_cast<int>(high * 256u + Byte());
    }

    ferrox::Base_ByteView* myView;
    const std::uint8_t* myOrigin;
};

} // namespace ferrox::internal
