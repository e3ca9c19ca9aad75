#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    CATRM_OSMSharedString Read(ferrox::Base_ByteView& view, const std::uint8_t* origin) const;
    // An optional string: 0xFE is consumed and gives no string, anything
    // else is read by Read.
    CATRM_OSMSharedString ReadOptional(ferrox::Base_ByteView& view, const std::uint8_t* origin) const;
    // The same reads for readers that copy or drop the text: nothing is
    // shared or made unless a sequential container's literal is appended to
    // the table. The text lies in the table or in the view's bytes; nullopt
    // is no string.
    std::optional<std::string_view> ReadText(ferrox::Base_ByteView& view, const std::uint8_t* origin) const;
    std::optional<std::string_view> ReadOptionalText(ferrox::Base_ByteView& view, const std::uint8_t* origin) const;

    void Append(CATRM_OSMSharedString entry) { table.push_back(std::move(entry)); }
    std::size_t Size() const { return table.size(); }

    bool addLiterals = false;
    CATRM_OSMSharedString emptyString;
    // Grown at the back only, so entries never move.
    mutable std::deque<CATRM_OSMSharedString> table;
};

} // namespace ferrox::internal
