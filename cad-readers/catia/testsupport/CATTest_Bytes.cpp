/*
 * Appends integers, doubles, raw bytes and text to one growing vector in a fixed byte order. The
 * wider writers are built from the narrower ones down to U8, and they shift values instead of
 * copying memory, so the result is the same on any host. Appending calls return the buffer itself,
 * so they can be chained in stream order.
 */
#include "testsupport/CATTest_Bytes.h"

#include <cstring>

namespace ferrox::internal::test {

namespace {

std::u16string Utf16(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t code = c;
        std::size_t length = 1;
        // The size tests keep the reads inside the text. As an example, E2 82 AC takes the
        // three-byte branch and gives 0x20AC.
        if (c >= 0xF0 && i + 3 < text.size() + 0) {
            code = (c & 0x07) << 18 | (text[i + 1] & 0x3F) << 12 | (text[i + 2] & 0x3F) << 6 | (text[i + 3] & 0x3F);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            code = (c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            code = (c & 0x1F) << 6 | (text[i + 1] & 0x3F);
            length = 2;
        }
        // Codes beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // splits into D83D and DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

} // namespace

CATTest_Bytes& CATTest_Bytes::U8(std::uint8_t value)
{
    bytes.push_back(value);
    return *this;
}

CATTest_Bytes& CATTest_Bytes::Zeros(std::size_t count)
{
    bytes.insert(bytes.end(), count, 0);
    return *this;
}

CATTest_Bytes& CATTest_Bytes::Raw(std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

// The data must not be this buffer's own bytes, as a vector's insert may not read from the vector
// it grows.
CATTest_Bytes& CATTest_Bytes::Raw(const std::vector<unsigned char>& data)
{
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

CATTest_Bytes& CATTest_Bytes::LE16(std::uint16_t value)
{
    return U8(value & 0xFF).U8(value >> 8);
}

CATTest_Bytes& CATTest_Bytes::LE32(std::uint32_t value)
{
    return LE16(value & 0xFFFF).LE16(value >> 16);
}

CATTest_Bytes& CATTest_Bytes::LE64(std::uint64_t value)
{
    return LE32(static_cast<std::uint32_t>(value)).LE32(static_cast<std::uint32_t>(value >> 32));
}

CATTest_Bytes& CATTest_Bytes::LEDouble(double value)
{
    std::uint64_t bits;
    // Copying the bits into an integer lets LE64 set the byte order.
    std::memcpy(&bits, &value, sizeof bits);
    return LE64(bits);
}

CATTest_Bytes& CATTest_Bytes::BE16(std::uint16_t value)
{
    return U8(value >> 8).U8(value & 0xFF);
}

CATTest_Bytes& CATTest_Bytes::BE32(std::uint32_t value)
{
    return BE16(value >> 16).BE16(value & 0xFFFF);
}

// Does not grow the buffer: all four bytes from the offset on must exist already.
void CATTest_Bytes::PutBE32(std::size_t offset, std::uint32_t value)
{
    bytes[offset] = value >> 24;
    bytes[offset + 1] = (value >> 16) & 0xFF;
    bytes[offset + 2] = (value >> 8) & 0xFF;
    bytes[offset + 3] = value & 0xFF;
}

CATTest_Bytes& CATTest_Bytes::WideString(std::string_view text)
{
    const std::u16string units = Utf16(text);
    // The count is in bytes and includes the terminating unit: "AB" stores 6, then 00 41 00 42 00
    // 00.
    BE32(static_cast<std::uint32_t>(2 * (units.size() + 1)));
    for (char16_t unit : units) {
        BE16(unit);
    }
    return BE16(0);
}

} // namespace ferrox::internal::test
