/*
 * Reads attribute values from a byte view into boost::any, in two encodings. ReadOSM uses a type
 * code to choose between a single value and a list, accepts a marker for an absent value, and then
 * skips a trailing block if one is flagged. ReadCORBA goes by a kind number and calls itself for
 * nested lists. The methods build their own parsers over the same view and hand that view to the
 * string and link readers, so they all move one cursor: reads must follow the byte order, and one
 * left out shifts everything after it.
 */
#include "osm/CATRM_AnyValueReader.h"

#include <cstdint>
#include <string>
#include <type_traits>

#include "base/CATRM_InvalidSource.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "osm/CATRM_OSMSourceParser.h"
#include "osm/CATRM_ObjectReflector.h"

namespace ferrox::internal {

namespace {

constexpr unsigned char ListFlag = 0x20;
constexpr unsigned char TrailingBlockFlag = 0x01;

} // namespace

int CATRM_AnyValueReader::ReadCount() const
{
    const CATRM_OSMSourceParser parser(myView, myContext.origin);
    // Taken before the count is decoded, so the error names the byte where the count starts.
    const std::size_t offset = parser.Offset();
    const int count = parser.DecodePositiveI32();
    if (count < 0) {
        RaiseInvalidSource("Negative count in specification container at byte " + std::to_string(offset));
    }
    // Every element takes at least one byte: a count beyond the bytes left
    // is truncation, found before anything is reserved.
    parser.Need(static_cast<std::size_t>(count));
    return count;
}

// Inlined into ReadOSM, its one caller, which reads a value per attribute.
[[gnu::always_inline]] inline boost::any CATRM_AnyValueReader::ReadOSMValue(unsigned char type, bool inList) const
{
    const CATRM_OSMSourceParser parser(myView, myContext.origin);
    switch (type) {
    case 7:
    case 21: {
        double value = 0.0;
        parser.Decode(value);
        return value;
    }
    case 8:
    case 28:
        return parser.DecodePositiveI32();
    case 10:
        return parser.Byte();
    case 18:
    case 26:
    case 29:
        return myContext.stringReader.Read(*myView, myContext.origin);
    case 24: {
        auto link = myContext.linkReader.ReadExternalLink(*myView);
        if (inList && myContext.IsIndexed()) {
            parser.DecodePositiveI32(); // each indexed list element carries an integer, unused
        }
        return link;
    }
    default:
        // An unlisted type gives an empty value and moves the cursor no further. Type 17 does not
        // come here, since ReadOSM decodes it itself.
        return {};
    }
}

// A list element read straight into its type, with the reads of
// ReadOSMValue; the list's type was chosen from the type number.
template <class T>
T CATRM_AnyValueReader::ReadElement() const
{
    const CATRM_OSMSourceParser parser(myView, myContext.origin);
    if constexpr (std::is_same_v<T, double>) {
        double value = 0.0;
        parser.Decode(value);
        return value;
    } else if constexpr (std::is_same_v<T, int>) {
        return parser.DecodePositiveI32();
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        return parser.Byte();
    } else if constexpr (std::is_same_v<T, CATRM_OSMSharedString>) {
        return myContext.stringReader.Read(*myView, myContext.origin);
    } else {
        // A list with a new element type stops the build here instead of being read as links.
        static_assert(std::is_same_v<T, std::shared_ptr<CATSchema_SpecExternalLink>>);
        auto link = myContext.linkReader.ReadExternalLink(*myView);
        if (myContext.IsIndexed()) {
            parser.DecodePositiveI32(); // each indexed list element carries an integer, unused
        }
        return link;
    }
}

// Reads a count, one more integer if the count is above zero, then the elements. Absent elements
// are dropped, so a count of 3 whose second element is 0xFE gives a list of two, and positions in
// the list need not match those in the data. A count of zero gives an empty list, not an empty
// boost::any.
template <class List>
boost::any CATRM_AnyValueReader::ReadList() const
{
    const CATRM_OSMSourceParser parser(myView, myContext.origin);
    const int count = ReadCount();
    List list;
    if (count > 0) {
        parser.DecodePositiveI32(); // unused
        list.reserve(static_cast<std::size_t>(count));
    }
    for (int i = 0; i < count; ++i) {
        // The next line reads through the cursor directly, and the check in ReadCount allowed only
        // one byte per element, which longer elements may already have used up.
        parser.Need(1);
        if (*myView->cursor == 0xFE) {
            ++myView->cursor;
            continue;
        }
        list.push_back(ReadElement<typename List::value_type>());
    }
    return list;
}

// Moves past a block whose contents are not kept. Each group starts with a signed number: -2 is
// followed by two optional strings, 3 by three doubles, and 0 by nothing.
void CATRM_AnyValueReader::SkipTrailingBlock() const
{
    const CATRM_OSMSourceParser parser(myView, myContext.origin);
    const int groups = ReadCount();
    for (int g = 0; g < groups; ++g) {
        // Held in 64 bits so that negating the lowest 32-bit value, -2147483648, gives 2147483648
        // instead of overflowing.
        const std::int64_t c = parser.DecodePositiveI32();
        if (c < 1) {
            const std::int64_t strings = -c;
            parser.Need(static_cast<std::size_t>(strings));
            for (std::int64_t i = 0; i < strings; ++i) {
                myContext.stringReader.ReadOptional(*myView, myContext.origin);
            }
        } else {
            parser.Need(static_cast<std::size_t>(c));
            for (std::int64_t i = 0; i < c; ++i) {
                double ignored = 0.0;
                parser.Decode(ignored);
            }
        }
    }
}

boost::any CATRM_AnyValueReader::ReadOSM(const CATSchema_TypeCode& code) const
{
    const CATRM_OSMSourceParser parser(myView, myContext.origin);
    parser.Need(1);
    boost::any value;
    // 0xFE stands in place of the whole value: the result stays empty, but a flagged trailing
    // block is still skipped below.
    if (*myView->cursor == 0xFE) {
        ++myView->cursor;
    } else if ((code.flags & ListFlag) == 0 || code.type == 17) {
        // Type 17 is a single boolean even when the list flag is set, and is true only for an
        // integer above zero.
        value = code.type == 17 ? boost::any(parser.DecodePositiveI32() > 0) : ReadOSMValue(code.type, false);
    } else {
        switch (code.type) {
        case 7:
        case 21:
            value = ReadList<DoubleList>();
            break;
        case 8:
        case 28:
            value = ReadList<IntList>();
            break;
        case 10:
            value = ReadList<ByteList>();
            break;
        case 18:
        case 26:
        case 29:
            value = ReadList<StringList>();
            break;
        case 24:
            value = ReadList<ExternalLinkList>();
            break;
        default:
            break;
        }
    }
    // The block comes after the value, so it can be skipped only now; otherwise the next read
    // would start inside it.
    if ((code.extra & TrailingBlockFlag) != 0) {
        SkipTrailingBlock();
    }
    return value;
}

boost::any CATRM_AnyValueReader::ReadCORBA(unsigned char kind, std::optional<std::string_view> name) const
{
    // Nesting starts at 0, and each list passes its elements a depth one higher.
    return ReadCORBA(kind, name, 0);
}

boost::any CATRM_AnyValueReader::ReadCORBA(unsigned char kind, std::optional<std::string_view> name, int depth) const
{
    const CATRM_OSMSourceParser parser(myView, myContext.origin);
    switch (kind) {
    case 2:
        return parser.DecodePositiveI32() > 0;
    case 3:
    case 4:
    case 5:
        return parser.DecodePositiveI32();
    case 6: {
        double value = 0.0;
        parser.Decode(value);
        return value;
    }
    case 14:
        // Below version 27 this kind reads nothing and gives an empty value; from 27 on it is read
        // as kind 11.
        if (myContext.version < 27) {
            return {};
        }
        [[fallthrough]];
    case 11:
        return myContext.stringReader.ReadOptional(*myView, myContext.origin);
    case 12: {
        // Checked before the count is read, so the data cannot drive the recursion deeper than
        // MaxListDepth lists.
        if (depth >= MaxListDepth) {
            RaiseInvalidSource("Property value lists nested deeper than " + std::to_string(MaxListDepth) +
                               " levels at byte " + std::to_string(parser.Offset()));
        }
        const int count = ReadCount();
        ValueList list;
        list.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Only the low byte selects the kind: 268 is 0x10C, which gives 12, a nested list.
            const auto elementKind = static_cast<unsigned char>(parser.DecodePositiveI32() & 0xFF);
            // Elements get an empty name, not a missing one and not the list's own. Empty results
            // are kept, so unlike in ReadList the size equals the count.
            list.push_back(ReadCORBA(elementKind, std::string_view(), depth + 1));
        }
        return list;
    }
    case 13: {
        const auto buffer = parser.ParseByteBufferView();
        // The one kind that uses the name; it is passed on with a view of the buffer's bytes.
        return CATRM_ObjectReflector::Reflect(ferrox::Base_ByteView(buffer.data(), buffer.size()), name);
    }
    default:
        return {};
    }
}

} // namespace ferrox::internal
