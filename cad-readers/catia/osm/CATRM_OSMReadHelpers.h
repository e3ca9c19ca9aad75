#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Base/Base_ByteView.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "osm/CATRM_OSMSourceParser.h"

namespace ferrox::internal {

// The reads that the record, relation and container readers share, over one
// view of a specification container: integers, counts checked against the
// bytes left, skips, block headers and strings. Every read is bounded by the
// view; errors name the offset from the container's first byte.
class CATRM_OSMReads
{
public:
    CATRM_OSMReads(ferrox::Base_ByteView* view, CATRM_OSMReadersContext& context)
        : parser(view, context.origin), view(*view), context(context)
    {
    }

    std::size_t Offset() const { return parser.Offset(); }
    int Int() const
    {
        int value = 0;
        parser.Decode(value);
        return value;
    }
    // A count of elements that take at least `minBytes` bytes each; a
    // negative count is an error, a count beyond the bytes left truncation.
    int Count(std::size_t minBytes = 1) const;
    unsigned char Peek() const
    {
        parser.Need(1);
        return *view.cursor;
    }
    unsigned char Byte() const { return parser.Byte(); }
    // Consumes the byte when it is the one given.
    bool Take(unsigned char byte) const
    {
        if (Peek() != byte) {
            return false;
        }
        ++view.cursor;
        return true;
    }
    void Skip(std::size_t count) const
    {
        parser.Need(count);
        view.cursor += count;
    }
    std::uint32_t LE32() const
    {
        parser.Need(4);
        const std::uint8_t* p = view.cursor;
        view.cursor += 4;
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    std::uint16_t LE16() const
    {
        parser.Need(2);
        const std::uint8_t* p = view.cursor;
        view.cursor += 2;
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    // A 16-bit field and a 32-bit length, present in indexed containers only.
    void BlockHeader() const
    {
        if (context.IsIndexed()) {
            Skip(6);
        }
    }
    void DropBuffer() const { parser.ParseByteBufferView(); }
    // 0xFE and a buffer, or an integer and one byte.
    void DropMarkedBuffer() const
    {
        if (Take(0xFE)) {
            DropBuffer();
        } else {
            Int();
            Skip(1);
        }
    }
    CATRM_OSMSharedString String() const { return context.stringReader.Read(view, context.origin); }
    CATRM_OSMSharedString OptionalString() const { return context.stringReader.ReadOptional(view, context.origin); }
    // The text of a string or optional string, for readers that copy or
    // drop it (see CATRM_OSMStringReader::ReadText).
    std::optional<std::string_view> StringText() const { return context.stringReader.ReadText(view, context.origin); }
    std::optional<std::string_view> OptionalStringText() const
    {
        return context.stringReader.ReadOptionalText(view, context.origin);
    }
    void DropOptionalString() const { OptionalStringText(); }
    // The text copied into a member in place (no string is made and moved):
    // an absent text leaves it empty or absent.
    static void SetText(std::string& member, const std::optional<std::string_view>& text)
    {
        if (text) {
            member.assign(*text);
        } else {
            member.clear();
        }
    }
    static void SetOptionalText(std::optional<std::string>& member, const std::optional<std::string_view>& text)
    {
        if (text) {
            member.emplace(*text);
        } else {
            member.reset();
        }
    }
    static std::string Text(const CATRM_OSMSharedString& text) { return text ? *text : std::string(); }
    static std::optional<std::string> OptionalText(const CATRM_OSMSharedString& text)
    {
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    // The tag: the first four bytes of an identifier buffer.
    std::int32_t Identifier() const
    {
        const std::size_t offset = Offset();
        const auto buffer = parser.ParseByteBufferView();
        if (buffer.size() < 4) {
            FailIdentifier(buffer.size(), offset);
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(buffer[0]) |
                                         static_cast<std::uint32_t>(buffer[1]) << 8 |
                                         static_cast<std::uint32_t>(buffer[2]) << 16 |
                                         static_cast<std::uint32_t>(buffer[3]) << 24);
    }
    [[noreturn]] void Fail(const std::string& what, std::size_t offset) const;
    [[noreturn]] void FailIdentifier(std::size_t size, std::size_t offset) const;

    CATRM_OSMSourceParser parser;
    ferrox::Base_ByteView& view;
    CATRM_OSMReadersContext& context;
};

// "Record length <n> at byte <o> passes the container's end".
[[noreturn]] void RaiseRecordLength(std::uint64_t length, std::size_t offset);

} // namespace ferrox::internal
