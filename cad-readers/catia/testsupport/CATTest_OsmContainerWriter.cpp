/*
 * Serialises a list of records into one byte stream, in an indexed or an unindexed form. Write
 * makes three passes over the same records, for bodies, relations and properties, and the order of
 * the records is what ties the passes together. In the indexed form blocks carry lengths filled in
 * afterwards, and texts become numbers into a table written last, once the passes have filled it.
 * Values are held as functions that run during the passes, so the version and form set at that
 * time apply to them.
 */
#include "testsupport/CATTest_OsmContainerWriter.h"

#include <cmath>
#include <cstring>

namespace ferrox::internal::test {

namespace {

// These kinds choose the layout in WriteRecord and WriteRelation, and the number itself is written
// as a byte. Any other kind takes a fallback path in both.
constexpr int PlainKind = 0;
constexpr int LiteralKind = 2;
constexpr int EarlyKind = 3;

} // namespace

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::Byte(std::uint8_t value)
{
    out.push_back(value);
    return *this;
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::Raw(const std::vector<std::uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
    return *this;
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::LE16(std::uint16_t value)
{
    return Byte(value & 0xFF).Byte(value >> 8);
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::LE32(std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
}

// The first byte tells the form: 0x81 to 0xD0 holds a value from 0 to 79, 0x80 announces four more
// bytes, and other codes start a two-byte value. Thus 5 is 86, 300 is D2 2C, and -7 is 80 F9 FF FF
// FF.
CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::Int(int value)
{
    if (value >= 0 && value <= 79) {
        return Byte(static_cast<std::uint8_t>(0x81 + value));
    }
    if (value >= 80 && value <= 0xAEFF) {
        const unsigned high = static_cast<unsigned>(value) >> 8;
        // A high byte of 0 gives 0xD1, right after the one-byte codes, and the range wraps so that
        // 0x2F gives 0x00. The largest, 0xAE, gives 0x7F, just short of the five-byte mark 0x80.
        const auto code = static_cast<std::uint8_t>((high + 256 - 0x2F) & 0xFF);
        // Codes that start other items where a link may stand are escaped.
        if (code != 0x7F && code != 0xE5 && code != 0xFE && code != 0xFD) {
            return Byte(code).Byte(static_cast<std::uint8_t>(value & 0xFF));
        }
    }
    // Negative values, values above 0xAEFF and the escaped codes end up here. For example, 5120
    // has the high byte 0x14, would start with 0xE5, and so takes five bytes.
    return Int5(value);
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::Int5(int value)
{
    return Byte(0x80).LE32(static_cast<std::uint32_t>(value));
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::Double(double value)
{
    if (value == 1.0) {
        return Byte(0xE7);
    }
    // Negative zero compares equal to 0.0, so without the sign test it would lose its sign; it is
    // written in full below.
    if (value == 0.0 && !std::signbit(value)) {
        return Byte(0xE8);
    }
    if (value == -1.0) {
        return Byte(0xE9);
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Byte(0xE6);
    // Shifting puts the low byte first whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) {
        Byte(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return *this;
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::Buffer(const std::vector<std::uint8_t>& bytes)
{
    // The short form ends at 0xFC for 22 bytes, which leaves 0xFD and 0xFE free as marks for links
    // and absent values. An empty buffer is the single byte 0xE6.
    if (bytes.size() <= 22) {
        Byte(static_cast<std::uint8_t>(0xE6 + bytes.size()));
    } else {
        Byte(0xE5).LE32(static_cast<std::uint32_t>(bytes.size()));
    }
    return Raw(bytes);
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::Literal(const std::string& text)
{
    // The short code is the length plus one, from 1 for an empty text to 0x31 for 48 characters,
    // so that 0 can announce the long form. The long form stores the length itself, without the
    // added one.
    if (text.size() + 1 <= 0x31) {
        Byte(static_cast<std::uint8_t>(text.size() + 1));
    } else {
        Byte(0).LE32(static_cast<std::uint32_t>(text.size()));
    }
    out.insert(out.end(), text.begin(), text.end());
    return *this;
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::String(const std::string& text)
{
    // An empty text stays a literal and takes no table number.
    if (!indexed || text.empty()) {
        return Literal(text);
    }
    auto found = myIndex.find(text);
    if (found == myIndex.end()) {
        myTable.emplace_back(text);
        // The number is the table size after the insertion, so counting starts at 1, or at 2 when
        // emptyTableEntry has put an entry in front. A repeated text finds its first number again.
        found = myIndex.emplace(text, static_cast<int>(myTable.size())).first;
    }
    const int number = found->second;
    // Number 1 is written as 0x34 and 202 as 0xFD, the last code below the absent mark 0xFE.
    // Larger numbers need the 0x32 form, whose code lies just above those of short literals.
    if (number <= 202) {
        return Byte(static_cast<std::uint8_t>(0x33 + number));
    }
    return Byte(0x32).LE32(static_cast<std::uint32_t>(number));
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::OptionalString(const std::optional<std::string>& text)
{
    // Absent and empty differ in the stream: the first is 0xFE, the second the literal code 0x01.
    return text ? String(*text) : Byte(0xFE);
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::ExternalLinkBytes(const ExternalLink& link)
{
    std::vector<std::uint8_t> buffer;
    // With link number 0 the buffer carries the local number instead; other links get an empty
    // buffer. Local number 99 makes twelve bytes, the last four being 63 00 00 00.
    if (link.linkNumber == 0) {
        // buf[0] = 0, a non-zero test byte at 1, the local number at 8.
        buffer = {0, 1, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            buffer.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(link.localNumber) >> (8 * i)));
        }
    }
    return Int(link.linkNumber).Buffer(buffer);
}

CATTest_OsmContainerWriter& CATTest_OsmContainerWriter::ObjectLink(std::int32_t tag)
{
    return Int(tag);
}

CATTest_OsmContainerWriter::Emit CATTest_OsmContainerWriter::DoubleValue(double value)
{
    return [value](CATTest_OsmContainerWriter& w) { w.Double(value); };
}

// With escaped set, a small value takes the five-byte form too, which Int would not choose for it.
CATTest_OsmContainerWriter::Emit CATTest_OsmContainerWriter::IntValue(int value, bool escaped)
{
    return [value, escaped](CATTest_OsmContainerWriter& w) { escaped ? w.Int5(value) : w.Int(value); };
}

CATTest_OsmContainerWriter::Emit CATTest_OsmContainerWriter::StringValue(const std::string& text)
{
    // The text is captured by copy and looked up when the record is written, so table numbers
    // follow the order of writing, not the order in which values were made.
    return [text](CATTest_OsmContainerWriter& w) { w.String(text); };
}

CATTest_OsmContainerWriter::Emit CATTest_OsmContainerWriter::ListValue(std::vector<Emit> elements,
                                                                       bool externalLinks)
{
    return [elements, externalLinks](CATTest_OsmContainerWriter& w) {
        w.Int(static_cast<int>(elements.size()));
        // A list with elements has an extra zero after its count; an empty list is the count
        // alone.
        if (!elements.empty()) {
            w.Int(0);
        }
        for (const auto& element : elements) {
            // A null function stands for an absent element. It also skips the zero that follows an
            // external link in the indexed form.
            if (!element) {
                w.Byte(0xFE);
                continue;
            }
            element(w);
            if (externalLinks && w.indexed) {
                w.Int(0);
            }
        }
    };
}

CATTest_OsmContainerWriter::Emit CATTest_OsmContainerWriter::ExternalLinkValue(const ExternalLink& link)
{
    return [link](CATTest_OsmContainerWriter& w) { w.ExternalLinkBytes(link); };
}

// The result is an offset, not a pointer, because the buffer may move as it grows. In the
// unindexed form nothing is written and Close returns at once, so callers can use the pair in both
// forms.
std::size_t CATTest_OsmContainerWriter::Open(std::uint8_t field)
{
    const std::size_t start = out.size();
    if (indexed) {
        Byte(0x7C).Byte(field).LE32(0);
    }
    return start;
}

void CATTest_OsmContainerWriter::Close(std::size_t start)
{
    if (!indexed) {
        return;
    }
    // The length counts from the 0x7C byte and so includes the six bytes of the block's head: ten
    // bytes of content store 16. Close has to run right after the last byte of the content, since
    // it measures up to the current end.
    const auto length = static_cast<std::uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i) {
        out[start + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
}

// Trailers begin with version 35; below it the bufferTrailer setting of a record has no effect.
void CATTest_OsmContainerWriter::WriteTrailer(bool buffer)
{
    if (version < 35) {
        return;
    }
    if (buffer) {
        Byte(0xFE).Buffer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    } else {
        Int5(0).Byte(0);
    }
}

void CATTest_OsmContainerWriter::WritePlainBody(const Record& record)
{
    // The tag, low byte first, and a fixed fifth byte. The identifier of an early body has the
    // four tag bytes alone.
    const std::vector<std::uint8_t> identifier = {
        static_cast<std::uint8_t>(record.tag), static_cast<std::uint8_t>(record.tag >> 8),
        static_cast<std::uint8_t>(record.tag >> 16), static_cast<std::uint8_t>(record.tag >> 24), 0x55};
    const std::size_t block = Open(0x06);
    // Below version 31 neither the record's name nor its header flags reach the stream, and the
    // type name comes first.
    if (version < 31) {
        OptionalString(record.typeName).Int(record.secondaryTag).Int(0);
        if (version >= 15) {
            Int(0);
        }
        Int(0).Byte(0); // the marked buffer in its integer form
        Byte(0);        // flag byte
        if (version >= 19) {
            Byte(0);
        }
        Buffer(identifier);
        // The header text decides about this byte, so changing the text can shift what follows in
        // each plain or literal record.
        if (header.find("UpdateVersion") != std::string::npos) {
            Byte(0);
        }
        Int(0);
    } else {
        LE16(record.headerFlags).OptionalString(record.name).OptionalString(record.typeName).Buffer(identifier);
        Int(0).Byte(0);
        // The flags written above announce optional parts, so bits and parts must stay in step:
        // 0x0800 adds this integer, and 0x0008 adds a count of two with one text and one absent
        // text. In the indexed form that text still takes a table number.
        if ((record.headerFlags & 0x0800) != 0) {
            Int(77);
        }
        Int(record.secondaryTag).Int(0).Int(0).Byte(0);
        if ((record.headerFlags & 0x0008) != 0) {
            Int(2).OptionalString(std::string("dropped")).OptionalString(std::nullopt);
        }
    }
    // Owner link.
    if (version >= 35) {
        Int(record.ownerLink);
    } else if (record.ownerLink == 0) {
        // Int(0) gives the same byte, so a record without an owner looks alike in old and new
        // versions. A link before version 35 needs the 0xFD mark in front.
        Byte(0x81);
    } else {
        Byte(0xFD).Int(record.ownerLink);
    }
    Close(block);
    const std::size_t list = Open(0x07);
    for (const auto& attribute : record.attributes) {
        String(attribute.name).Int(attribute.number).Buffer(attribute.typeCode).Byte(0xFE);
        // Attributes that carry links normally have no value here; their targets are written later
        // by WriteRelation.
        if (attribute.value) {
            attribute.value(*this);
        } else {
            Byte(0xFE);
        }
        if (attribute.name != "catalogLinks") {
            Byte(0xFE);
        }
    }
    // Ends the list where the next name would start. The codes of names stop at 0xFD, so this byte
    // cannot be taken for one.
    Byte(0xFE);
    Close(list);
    // The literal's own part follows after the attribute block is closed, so the length of that
    // block does not cover it.
    if (record.kind == LiteralKind) {
        Int(0).Int(record.literalType).Int(0).OptionalString(record.literalName);
        if (record.literalValue) {
            record.literalValue(*this);
        } else {
            Byte(0xFE);
        }
    }
}

void CATTest_OsmContainerWriter::WriteEarlyAttribute(const EarlyAttribute& attribute)
{
    OptionalString(attribute.name).Byte(0xFE);
    Int(static_cast<int>(attribute.integers.size()));
    for (int value : attribute.integers) {
        Int(value);
    }
    // Below version 26 an attribute has its integers alone; doubles, strings, further integers and
    // external links set on it are left out.
    if (version >= 26) {
        Int(static_cast<int>(attribute.doubles.size()));
        for (double value : attribute.doubles) {
            Double(value);
        }
        Int(static_cast<int>(attribute.strings.size()));
        for (const auto& text : attribute.strings) {
            OptionalString(text);
        }
        Int(1).Byte(0xFE); // a dropped list of one absent element
        Int(static_cast<int>(attribute.moreIntegers.size()));
        for (int value : attribute.moreIntegers) {
            Int(value);
        }
        Int(static_cast<int>(attribute.externalLinks.size()));
        for (int number : attribute.externalLinks) {
            ExternalLinkBytes({number, 0});
            if (indexed) {
                Int(0);
            }
        }
    }
    if (version >= 27) {
        Byte(0);
    }
    // Each tested bit announces a part that follows in this order: 0x0400 one integer, 0x0800 a
    // count with two groups, 0x1000 another integer. The value 0x1C00 sets all three.
    Int(attribute.trailerFlags);
    if ((attribute.trailerFlags & 0x0400) != 0) {
        Int(1);
    }
    if ((attribute.trailerFlags & 0x0800) != 0) {
        Int(2);
        for (int g = 0; g < 2; ++g) {
            Int(0).Int(2).Int(3).Byte(0xFE);
        }
    }
    if ((attribute.trailerFlags & 0x1000) != 0) {
        Int(1);
    }
    // With zero flags the attribute's number is not written at all.
    if (attribute.trailerFlags != 0) {
        Int(0).Int(attribute.number);
    }
}

void CATTest_OsmContainerWriter::WriteEarlyBody(const Record& record)
{
    const std::vector<std::uint8_t> identifier = {
        static_cast<std::uint8_t>(record.tag), static_cast<std::uint8_t>(record.tag >> 8),
        static_cast<std::uint8_t>(record.tag >> 16), static_cast<std::uint8_t>(record.tag >> 24)};
    OptionalString(record.name).OptionalString(record.typeName).Buffer(identifier).Int(0).Int(record.secondaryTag);
    Byte(0);
    // Older versions get no attribute count, and the attributes follow directly.
    if (version >= 26) {
        Int(static_cast<int>(record.early.size()));
        if (version >= 33) {
            Int(0).Byte(0);
        }
    }
    for (const auto& attribute : record.early) {
        WriteEarlyAttribute(attribute);
    }
    Int(2).Byte(0xFE).Byte(9); // a dropped byte list
}

void CATTest_OsmContainerWriter::WriteRecord(const Record& record)
{
    const std::size_t start = out.size();
    if (indexed) {
        Byte(0x7C).Byte(0x05).LE32(0);
    }
    Byte(static_cast<std::uint8_t>(record.kind));
    if (record.kind == PlainKind || record.kind == LiteralKind) {
        WritePlainBody(record);
        WriteTrailer(false);
    } else if (record.kind == EarlyKind) {
        WriteEarlyBody(record);
        WriteTrailer(record.bufferTrailer);
    } else {
        // Here the trailer comes before the body, the reverse of the other kinds. The raw body is
        // left out of the unindexed form, which has no block length to show where it ends.
        WriteTrailer(false);
        if (indexed) {
            Raw(record.body);
        }
    }
    Close(start);
}

// The record's own tag is not written, so relations belong to records by position. This must run
// once per record, in the order used for WriteRecord.
void CATTest_OsmContainerWriter::WriteRelation(const Record& record)
{
    const std::size_t start = out.size();
    if (indexed) {
        Byte(0x7C).Byte(0x09).LE32(0);
    }
    // Other kinds still write a fixed entry, which keeps later relations in their places.
    if (record.kind != PlainKind && record.kind != LiteralKind && record.kind != EarlyKind) {
        Raw({0x10, 0x81, 0xFE});
        Close(start);
        return;
    }
    if (version < 29) {
        // Bit 16 is set in any case, 1 announces relation1 and 4 relation2: relation1 alone gives
        // 0x11. An external first relation is not looked at in these versions.
        std::uint8_t flags = 16;
        flags |= record.relation1 != 0 ? 1 : 0;
        flags |= record.relation2 != 0 ? 4 : 0;
        Byte(flags);
        if (record.relation1 != 0) {
            ObjectLink(record.relation1);
        }
        if (record.relation2 != 0) {
            ObjectLink(record.relation2);
        }
        Byte(0xFE); // the dropped link
    } else {
        // From version 29 the bits are assigned differently: 4 announces the first relation,
        // external or not, and 0x10 the second. With relation1 alone the byte is 0x05.
        std::uint8_t flags = 1; // a dropped optional text comes first
        flags |= record.relation1 != 0 || record.relation1External != 0 ? 4 : 0;
        flags |= record.relation2 != 0 ? 0x10 : 0;
        Byte(flags).Byte(0xFE);
        // When both forms of the first relation are set, the external one wins, since they share
        // one bit and one place.
        if (record.relation1External != 0) {
            if (version >= 35) {
                Byte(0);
            }
            // An external link in its buffer-first form: an empty buffer in
            // the long encoding, then the link number.
            Byte(0xE5).LE32(0).Int(record.relation1External);
        } else if (record.relation1 != 0) {
            if (version >= 35) {
                Byte(0);
            }
            ObjectLink(record.relation1);
        }
        if (record.relation2 != 0) {
            ObjectLink(record.relation2);
        }
    }
    if (record.kind == EarlyKind) {
        Int(static_cast<int>(record.early.size()));
        for (const auto& attribute : record.early) {
            OptionalString(attribute.name).Byte(0xFE);
            for (const auto* list : {&attribute.links, &attribute.links2}) {
                const std::vector<std::int32_t> noLocal;
                // Comparing addresses tells the two lists apart: local links go in front of the
                // first list and count with it, so one local link and two tags write 3.
                const auto& local = list == &attribute.links ? attribute.localLinks : noLocal;
                Int(static_cast<int>(local.size() + list->size()));
                for (std::int32_t number : local) {
                    // The buffer in its long form, whose marker starts an
                    // external link, then link number 0.
                    std::vector<std::uint8_t> buffer = {0, 1, 0, 0, 0, 0, 0, 0};
                    for (int i = 0; i < 4; ++i) {
                        buffer.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) >> (8 * i)));
                    }
                    Byte(0xE5).LE32(static_cast<std::uint32_t>(buffer.size())).Raw(buffer).Int(0);
                }
                // A tag cannot be mistaken for a local link, because Int avoids 0xE5 as a first
                // byte.
                for (std::int32_t tag : *list) {
                    ObjectLink(tag);
                }
            }
            Byte(0);
        }
    } else {
        if (indexed) {
            Byte(0x7C).Byte(0x0A).LE32(0);
        }
        for (const auto& attribute : record.attributes) {
            // Attributes without links leave no trace here; they were dealt with in the body.
            if (attribute.links.empty()) {
                continue;
            }
            String(attribute.name);
            // Bit 0x20 in the first byte of the type code marks a list. Targets 30 and 20 then
            // write the count 2, a zero and the two tags, each followed by a zero in the indexed
            // form. Otherwise each tag stands between 0xFD and 0xFE.
            const bool list = attribute.typeCode.size() >= 1 && (attribute.typeCode[0] & 0x20) != 0;
            if (list) {
                Int(static_cast<int>(attribute.links.size())).Int(0);
                for (std::int32_t tag : attribute.links) {
                    ObjectLink(tag);
                    if (indexed) {
                        Int(0);
                    }
                }
            } else {
                for (std::int32_t tag : attribute.links) {
                    Byte(0xFD).ObjectLink(tag).Byte(0xFE);
                }
            }
        }
        Byte(0xFE);
    }
    Close(start);
}

void CATTest_OsmContainerWriter::WriteProperties(const Record& record)
{
    // A propertyCount of zero or more replaces the real count while the properties are still
    // written, so the two can be made to differ. It takes five bytes even when small.
    if (record.propertyCount >= 0) {
        Int5(record.propertyCount);
    } else {
        Int(static_cast<int>(record.properties.size()));
    }
    for (const auto& property : record.properties) {
        OptionalString(property.name).Int(property.kind);
        // Without a value function the entry ends after its kind; no absent mark is written.
        if (property.value) {
            property.value(*this);
        }
    }
}

// Uses the tag as the secondary tag too, so a caller who needs them to differ has to change the
// result.
CATTest_OsmContainerWriter::Record CATTest_OsmContainerWriter::EarlyObject(std::int32_t tag, const std::string& typeName,
                                                                           const std::string& name,
                                                                           std::vector<EarlyAttribute> attributes)
{
    Record r;
    r.kind = 3;
    r.name = name;
    r.typeName = typeName;
    r.tag = tag;
    r.secondaryTag = tag;
    r.early = std::move(attributes);
    return r;
}

std::vector<std::uint8_t> CATTest_OsmContainerWriter::Write()
{
    // Clearing the state lets Write be called again on the same writer without text numbers
    // carrying over from the last run.
    out.clear();
    myTable.clear();
    myIndex.clear();
    if (indexed && emptyTableEntry) {
        myTable.emplace_back(std::nullopt);
    }
    out = {'O', 'S', 'M', static_cast<std::uint8_t>(indexed ? 'X' : 'S')};
    // Header and release are literals even in the indexed form, as the table stands at the far
    // end. The version goes through Int, so 38 is the byte A7.
    Int(version).Int(0).Literal(header);
    if (release) {
        Literal(*release);
    } else {
        Byte(0xFE);
    }
    std::size_t offsetField = 0;
    if (indexed) {
        if (version >= 30) {
            Buffer({});
        }
        if (version >= 37) {
            LE32(0);
        }
        // The table's position is not known yet, so four bytes are reserved and filled in near the
        // end. tableOffsetAt keeps their place after the call.
        offsetField = out.size();
        tableOffsetAt = offsetField;
        LE32(0);
    }
    const std::size_t links = Open(0x0C);
    // The writer's external links are listed from version 35 on; older versions have a single
    // absent mark here.
    if (version < 35) {
        Byte(0xFE);
    } else {
        Int(static_cast<int>(externalLinks.size()));
        for (const auto& link : externalLinks) {
            ExternalLinkBytes(link).Buffer({}).Int(0);
        }
    }
    Close(links);
    Int(0);
    const std::size_t objects = Open(0x04);
    recordStarts.clear();
    for (const auto& record : records) {
        recordStarts.push_back(out.size());
        WriteRecord(record);
    }
    // Ends the records, whose number is written nowhere in the stream.
    Byte(0xDE);
    Close(objects);
    const std::size_t relations = Open(0x08);
    for (const auto& record : records) {
        WriteRelation(record);
    }
    Close(relations);
    const std::size_t properties = Open(0x0B);
    for (const auto& record : records) {
        WriteProperties(record);
    }
    Close(properties);
    Byte(0xFE);
    if (indexed) {
        // Taken after the three passes and before the table's block is opened, so it points at the
        // first byte of that block.
        const auto offset = static_cast<std::uint32_t>(out.size());
        for (int i = 0; i < 4; ++i) {
            out[offsetField + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        }
        // The table's strings are literals; references made while writing
        // them would add no entry (all are in the table already).
        const auto table = myTable;
        const std::size_t section = Open(0x02);
        // Counts the absent entry too, if emptyTableEntry added one, which keeps the numbers given
        // out by String valid.
        Int(static_cast<int>(table.size()));
        for (const auto& entry : table) {
            if (entry) {
                Literal(*entry);
            } else {
                Byte(0xFE);
            }
        }
        Close(section);
    }
    return out;
}

// Records refer to each other by tag, not position: 17 points to 20, 30 and 31, and both 30 and 31
// point back to 17. The optional record of kind 7 shifts positions but no links. Changing a tag
// means changing the links to it.
CATTest_OsmContainerWriter CATTest_OsmContainerWriter::Mixed(bool indexed, bool withKind7, int version)
{
    using W = CATTest_OsmContainerWriter;
    W writer;
    writer.indexed = indexed;
    writer.version = version;
    writer.externalLinks = {{4, 0}, {2, 0}, {0, 99}};
    // Writes the bare byte, where IntValue would turn 1 into 0x82.
    const auto byte = [](std::uint8_t value) { return [value](W& w) { w.Byte(value); }; };

    Record plain;
    plain.kind = PlainKind;
    // Sets both bits tested in WritePlainBody, so both optional parts appear from version 31 on.
    plain.headerFlags = 0x0808;
    plain.name = "Pad.1";
    plain.typeName = "Pad";
    plain.tag = 17;
    plain.secondaryTag = 5;
    plain.ownerLink = 1;
    plain.relation1 = 20;
    // The values reach the different number forms: 5 takes one byte, 300 two and -7 five, while
    // 1.0, 0.0 and -1.0 take one byte and 2.5 takes nine. The entries without a value cover a
    // single link, a list of links and the name that gets one absent mark less.
    plain.attributes = {
        {"E6", 1, {0, 7}, DoubleValue(2.5)},
        {"E7", 2, {0, 7}, DoubleValue(1.0)},
        {"E8", 3, {0, 7}, DoubleValue(0.0)},
        {"E9", 4, {0, 7}, DoubleValue(-1.0)},
        {"I1", 5, {0, 8}, IntValue(5)},
        {"I2", 6, {0, 8}, IntValue(300)},
        {"I5", 7, {0, 8}, IntValue(-7, true)},
        {"Bytes", 8, {0x20, 10}, ListValue({byte(1), byte(2), byte(3)})},
        {"Flag", 9, {0, 17}, IntValue(1)},
        {"Text", 10, {0, 18}, StringValue("hello")},
        {"Texts", 11, {0x20, 18}, ListValue({StringValue("a"), nullptr, StringValue("c")})},
        {"Ext", 12, {0, 24}, ExternalLinkValue({2, 0})},
        {"Exts", 13, {0x20, 24}, ListValue({ExternalLinkValue({3, 0}), ExternalLinkValue({0, 42})}, true)},
        {"Trailing", 14, {0, 8, 1},
         [](W& w) {
             // The value, then two groups: two doubles, and one string.
             w.Int(9).Int(2).Int(2).Double(1.5).Double(2.5).Int5(-1).String("t");
         }},
        {"Ref", 15, {0, 24}, nullptr, {31}},
        {"Refs", 16, {0x20, 24}, nullptr, {30, 20}},
        {"catalogLinks", 17, {0, 9}, nullptr},
    };
    plain.properties = {
        {"VPMesh", 13, [](W& w) { w.Buffer({0x00, 0x23, 0x10, 0x20, 0x30, 0x40, 0x7F}); }},
        {"VPGlobal", 13, [](W& w) { w.Buffer({0x00, 0x00, 0x01}); }},
        {"List", 12, [](W& w) { w.Int(2).Int(3).Int(4).Int(6).Double(0.5); }},
        {"Absent", 11, [](W& w) { w.Byte(0xFE); }},
        {"Note", 14, [](W& w) { w.String("note"); }},
    };
    writer.records.push_back(plain);

    Record literal;
    literal.kind = LiteralKind;
    literal.name = "LENGTH";
    literal.typeName = "Offset";
    literal.tag = 20;
    literal.secondaryTag = 6;
    literal.literalType = 21;
    literal.literalName = "LENGTH";
    literal.literalValue = DoubleValue(7.0);
    literal.properties = {{"VPGlobal", 13, [](W& w) { w.Buffer({0x00, 0x08, 0x01}); }}};
    writer.records.push_back(literal);

    if (withKind7) {
        Record other;
        other.kind = 7;
        other.body = {0x11, 0x22, 0x33};
        other.properties = {{"Hidden", 3, [](W& w) { w.Int(8); }}};
        writer.records.push_back(other);
    }

    Record early;
    early.kind = EarlyKind;
    early.name = "CATDrwDimensionEarly";
    early.typeName = "CATDrwDimensionEarly";
    early.tag = 30;
    early.secondaryTag = 7;
    // Takes effect from version 35; the other early record keeps the default, and so does the
    // plain one.
    early.bufferTrailer = true;
    EarlyAttribute dimInst;
    dimInst.name = "DimInst";
    dimInst.integers = {1, 2};
    dimInst.doubles = {0.5};
    dimInst.strings = {std::string("s1"), std::nullopt, std::string("s2")};
    dimInst.moreIntegers = {7};
    dimInst.externalLinks = {2};
    // Sets the three bits tested in WriteEarlyAttribute, so each optional part appears and the
    // number 11 is written.
    dimInst.trailerFlags = 0x1C00;
    dimInst.number = 11;
    dimInst.links = {17};
    dimInst.links2 = {20};
    early.early = {dimInst};
    early.properties = {{"Count", 3, [](W& w) { w.Int(12); }}};
    writer.records.push_back(early);

    Record offList;
    offList.kind = EarlyKind;
    offList.name = "Sketch";
    offList.typeName = "CATSketchEarly";
    offList.tag = 31;
    offList.secondaryTag = 8;
    EarlyAttribute x;
    x.name = "X";
    x.integers = {4};
    x.links = {17};
    offList.early = {x};
    offList.properties = {{"Count", 3, [](W& w) { w.Int(13); }}};
    writer.records.push_back(offList);
    return writer;
}

// A smaller set with one record per named kind. Records 1 and 3 point to each other, so a link
// leads forward as well as back, while the literal has no links.
CATTest_OsmContainerWriter CATTest_OsmContainerWriter::Small(bool indexed, int version)
{
    CATTest_OsmContainerWriter writer;
    writer.indexed = indexed;
    writer.version = version;
    writer.externalLinks = {{4, 0}};
    Record plain;
    plain.kind = PlainKind;
    plain.name = "Pad.1";
    plain.typeName = "Pad";
    plain.tag = 1;
    plain.secondaryTag = 11;
    plain.relation1 = 3;
    plain.attributes = {{"Length", 1, {0, 7}, DoubleValue(2.5)}, {"Sketch", 2, {0, 24}, nullptr, {3}}};
    plain.properties = {{"Count", 3, [](CATTest_OsmContainerWriter& w) { w.Int(21); }}};
    writer.records.push_back(plain);
    Record literal;
    literal.kind = LiteralKind;
    literal.name = "LENGTH";
    literal.typeName = "Offset";
    literal.tag = 2;
    literal.secondaryTag = 12;
    literal.literalType = 21;
    literal.literalName = "LENGTH";
    literal.literalValue = DoubleValue(7.0);
    writer.records.push_back(literal);
    Record early;
    early.kind = EarlyKind;
    early.name = "CATDrwDimensionEarly";
    early.typeName = "CATDrwDimensionEarly";
    early.tag = 3;
    early.secondaryTag = 13;
    EarlyAttribute attribute;
    attribute.name = "DimInst";
    attribute.integers = {1, 2};
    attribute.doubles = {0.5};
    attribute.strings = {std::string("s")};
    attribute.moreIntegers = {7};
    // One bit alone: a single extra integer, then a zero and the number 11.
    attribute.trailerFlags = 0x0400;
    attribute.number = 11;
    attribute.links = {1};
    early.early = {attribute};
    writer.records.push_back(early);
    return writer;
}

// With no records the three passes add nothing, and the object section consists of its end byte,
// plus the block head if the form is indexed.
std::vector<std::uint8_t> CATTest_OsmContainerWriter::Empty()
{
    CATTest_OsmContainerWriter writer;
    return writer.Write();
}

} // namespace ferrox::internal::test
