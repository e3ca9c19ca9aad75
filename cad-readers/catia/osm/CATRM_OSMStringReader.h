#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// A string of a specification container, shared by every reader that meets
// it; an empty pointer is no string. It is the string type that the models'
// consumers read from attribute values.
using CATRM_OSMString = std::string;
using CATRM_OSMSharedString = std::shared_ptr<CATRM_OSMString>;

// Reads the strings of a specification container and keeps its string table.
// A byte above 0x31 starts a reference (an entry number in form S, counted
// from 1); any other byte starts a literal: 0 and a 32-bit length, or the
// length plus 1 in the byte itself. Literals are appended to the table when
// addLiterals is set (sequential containers, whose table grows as strings
// are read); indexed containers fill it from their string-table section.
class CATRM_OSMStringReader
{
public:
    CATRM_OSMStringReader();

    // Reads one string; the view's bytes before `origin` are not counted in
    // the offsets of the errors. A reference outside the table raises
    // "String reference <n> outside the table of <m> entries".
    CATRM_OSMSharedString Read(ferrox::Base_ByteView& view, const std::uint8_t* origin) const
    {
        if (const std::size_t entry = ShortReference(view)) {
            return table[entry - 1];
        }
        return ReadFull(view, origin);
    }
    // An optional string: 0xFE is consumed and gives no string, anything
    // else is read by Read.
    CATRM_OSMSharedString ReadOptional(ferrox::Base_ByteView& view, const std::uint8_t* origin) const
    {
        if (TakeAbsent(view)) {
            return {};
        }
        return Read(view, origin);
    }
    // The same reads for readers that copy or drop the text: nothing is
    // shared or made unless a sequential container's literal is appended to
    // the table. The text lies in the table or in the view's bytes; nullopt
    // is no string.
    std::optional<std::string_view> ReadText(ferrox::Base_ByteView& view, const std::uint8_t* origin) const
    {
        if (const std::size_t entry = ShortReference(view)) {
            const std::string_view text = texts[entry - 1];
            return text.data() != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
        }
        return ReadFullText(view, origin);
    }
    std::optional<std::string_view> ReadOptionalText(ferrox::Base_ByteView& view, const std::uint8_t* origin) const
    {
        if (TakeAbsent(view)) {
            return std::nullopt;
        }
        return ReadText(view, origin);
    }

    void Append(CATRM_OSMSharedString entry) const
    {
        texts.push_back(entry ? std::string_view(*entry) : std::string_view());
        table.push_back(std::move(entry));
    }
    std::size_t Size() const { return table.size(); }

    bool addLiterals = false;
    CATRM_OSMSharedString emptyString;

private:
    // The entries and their texts side by side (a null view for an empty
    // pointer), the texts packed for the lookups of ReadText. They point
    // into the strings, which stay where they are while the table grows.
    mutable std::vector<CATRM_OSMSharedString> table;
    mutable std::vector<std::string_view> texts;

    // The most common forms, decided from the first byte alone: 0xFE of an
    // optional string, and a reference of one byte to an entry that exists
    // (consumed, its entry given). Everything else, errors included, is left
    // to the full reads.
    static bool TakeAbsent(ferrox::Base_ByteView& view)
    {
        if (view.cursor < view.end && *view.cursor == 0xFE) {
            ++view.cursor;
            return true;
        }
        return false;
    }
    // The entry number (from 1) of a one-byte reference, or 0.
    std::size_t ShortReference(ferrox::Base_ByteView& view) const
    {
        if (view.cursor >= view.end) {
            return 0;
        }
        const unsigned code = *view.cursor;
        // Codes 0x34..0xFD give the entries 1 to 202.
        if (code < 0x34 || code > 0xFD || code - 0x33u > table.size()) {
            return 0;
        }
        ++view.cursor;
        return code - 0x33u;
    }
    CATRM_OSMSharedString ReadFull(ferrox::Base_ByteView& view, const std::uint8_t* origin) const;
    std::optional<std::string_view> ReadFullText(ferrox::Base_ByteView& view, const std::uint8_t* origin) const;
};

} // namespace ferrox::internal
