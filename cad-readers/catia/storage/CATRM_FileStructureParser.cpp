/*
 * Turns big-endian bytes from the caller's reader into numbers and strings. Reading advances that
 * one shared reader, so the fields must be asked for in file order. The reader checks the bounds;
 * the wide string adds its own length check and the conversion to UTF-8.
 */
#include "storage/CATRM_FileStructureParser.h"

#include <vector>

#include "base/CATBase_Text.h"

namespace ferrox::internal {

std::uint16_t CATRM_FileStructureParser::Parse(std::uint16_t& value)
{
    value = myReader.BE16("16-bit field");
    return value;
}

std::uint32_t CATRM_FileStructureParser::Parse(std::uint32_t& value)
{
    value = myReader.BE32("32-bit field");
    return value;
}

std::string CATRM_FileStructureParser::ParseString(std::size_t length)
{
    return std::string(myReader.Text(length, "string"));
}

std::string CATRM_FileStructureParser::ParseNTString()
{
    return std::string(myReader.NulTerminatedText("NUL-terminated string"));
}

std::string CATRM_FileStructureParser::ParseWideString()
{
    const std::size_t start = myReader.Offset();
    std::uint32_t length = myReader.BE32("wide string length");
    myReader.Need(2, "wide string");
    // The peek relies on the two bytes checked above. With a prefix, length 8 becomes 6: two units
    // of text and the terminator.
    if (myReader.Cursor()[1] < 32) {
        myReader.Skip(2, "wide string");
        length = length >= 2 ? length - 2 : 0;
    }
    if (length < 2) {
        // An empty reader placed at start makes the message point at the length field instead of
        // the bytes after it.
        CATBase_ByteReader at(nullptr, 0, start);
        at.Invalid("wide string", "length " + std::to_string(length) + " holds no terminator");
    }
    const std::size_t units = length / 2 - 1;
    const auto bytes = myReader.Bytes(units * 2, "wide string");
    myReader.Skip(2, "wide string terminator");
    std::vector<char16_t> text(units);
    for (std::size_t i = 0; i < units; ++i) {
        text[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    return CATBase_Text::FromUTF16(text.data(), text.size());
}

} // namespace ferrox::internal
