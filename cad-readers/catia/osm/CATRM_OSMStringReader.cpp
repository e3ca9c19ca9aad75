/*
 * Decodes the strings that the one-byte shortcuts of the header leave over: longer references,
 * literals and broken input. Both full reads take the same steps, from the first byte to a table
 * entry or a length, and differ in what they hand out: a shared string, or a view into the table
 * or the input. With addLiterals set, each non-empty literal joins the table as it is read, so
 * strings must be read in stream order for later references to hit their entries.
 */
#include "osm/CATRM_OSMStringReader.h"

#include <string>

#include "base/CATRM_InvalidSource.h"
#include "osm/CATRM_OSMSourceParser.h"

namespace ferrox::internal {

namespace {

CATRM_OSMSharedString MakeShared(CATRM_OSMString text)
{
    return std::make_shared<CATRM_OSMString>(std::move(text));
}

} // namespace

CATRM_OSMStringReader::CATRM_OSMStringReader() : emptyString(MakeShared(CATRM_OSMString())) {}

CATRM_OSMSharedString CATRM_OSMStringReader::ReadFull(ferrox::Base_ByteView& view, const std::uint8_t* origin) const
{
    const CATRM_OSMSourceParser parser(&view, origin);
    parser.Need(1);
    const unsigned char code = *view.cursor;
    // The byte is only peeked at here, because DecodeStringIndex has to start on it.
    if (code > 0x31) {
        const int number = parser.DecodeStringIndex();
        if (number < 1 || static_cast<std::size_t>(number) > table.size()) {
            RaiseInvalidSource("String reference " + std::to_string(number) + " outside the table of " +
                               std::to_string(table.size()) + " entries");
        }
        return table[static_cast<std::size_t>(number) - 1];
    }
    ++view.cursor;
    // Code 1 gives length 0 and code 0x31 gives 48, the longest short literal. Code 0 wraps
    // around, but the 32-bit length then replaces it.
    std::size_t length = code - 1u;
    if (code == 0) {
        parser.Need(4);
        length = static_cast<std::size_t>(view.cursor[0]) | static_cast<std::size_t>(view.cursor[1]) << 8 |
                 static_cast<std::size_t>(view.cursor[2]) << 16 | static_cast<std::size_t>(view.cursor[3]) << 24;
        view.cursor += 4;
    }
    // Returning before Append means that an empty literal takes no entry number.
    if (length == 0) {
        return emptyString;
    }
    parser.Need(length);
    CATRM_OSMSharedString text =
        MakeShared(CATRM_OSMString(reinterpret_cast<const char*>(view.cursor), length));
    view.cursor += length;
    if (addLiterals) {
        Append(text);
    }
    return text;
}

std::optional<std::string_view> CATRM_OSMStringReader::ReadFullText(ferrox::Base_ByteView& view,
                                                                     const std::uint8_t* origin) const
{
    const CATRM_OSMSourceParser parser(&view, origin);
    parser.Need(1);
    const unsigned char code = *view.cursor;
    if (code > 0x31) {
        const int number = parser.DecodeStringIndex();
        if (number < 1 || static_cast<std::size_t>(number) > table.size()) {
            RaiseInvalidSource("String reference " + std::to_string(number) + " outside the table of " +
                               std::to_string(table.size()) + " entries");
        }
        const std::string_view entry = texts[static_cast<std::size_t>(number) - 1];
        // Null data marks an entry appended as an empty pointer; an entry holding an empty string
        // has non-null data and is returned as text.
        if (entry.data() == nullptr) {
            return std::nullopt;
        }
        return entry;
    }
    ++view.cursor;
    std::size_t length = code - 1u;
    if (code == 0) {
        parser.Need(4);
        length = static_cast<std::size_t>(view.cursor[0]) | static_cast<std::size_t>(view.cursor[1]) << 8 |
                 static_cast<std::size_t>(view.cursor[2]) << 16 | static_cast<std::size_t>(view.cursor[3]) << 24;
        view.cursor += 4;
    }
    if (length == 0) {
        // The view has null data, yet the optional is set: callers must test the optional to tell
        // empty text from no string.
        return std::string_view();
    }
    parser.Need(length);
    const std::string_view text(reinterpret_cast<const char*>(view.cursor), length);
    view.cursor += length;
    if (addLiterals) {
        // The table gets its own copy, while the returned view points at the input bytes and lasts
        // only as long as they do.
        Append(MakeShared(CATRM_OSMString(text)));
    }
    return text;
}

} // namespace ferrox::internal
