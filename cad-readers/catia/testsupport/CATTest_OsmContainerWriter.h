#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ferrox::internal::test {

// Writes specification containers of both kinds and of versions 25 to 38:
// the header, the string table (indexed containers, with references to it;
// sequential containers write every string as a literal), external links,
// object records of kinds 0, 2 and 3 and of any other kind, one relation
// record and one property list per record. Indexed containers get block
// headers and record lengths with their true lengths, as the CAD system
// writes them.
class CATTest_OsmContainerWriter
{
public:
    using Emit = std::function<void(CATTest_OsmContainerWriter&)>;

    struct Attribute
    {
        Attribute(std::string name, int number, std::vector<std::uint8_t> typeCode, Emit value = {},
                  std::vector<std::int32_t> links = {})
            : name(std::move(name)), number(number), typeCode(std::move(typeCode)), value(std::move(value)),
              links(std::move(links))
        {
        }
        std::string name;
        int number = 0;
        std::vector<std::uint8_t> typeCode; // 2 or 3 bytes
        Emit value;                         // empty: the 0xFE marker
        // Relation: object tags this attribute links to.
        std::vector<std::int32_t> links;
    };
    struct EarlyAttribute
    {
        std::optional<std::string> name;
        std::vector<int> integers;
        std::vector<double> doubles;
        std::vector<std::optional<std::string>> strings;
        std::vector<int> moreIntegers;
        // Link numbers of dropped external links.
        std::vector<int> externalLinks;
        int trailerFlags = 0;
        int number = 0;
        // Relation: the two link lists, as object tags.
        std::vector<std::int32_t> links;
        std::vector<std::int32_t> links2;
        // Relation: external links of link number 0 to these local numbers
        // (objects of another container), written at the head of `links`.
        std::vector<std::int32_t> localLinks;
    };
    struct Property
    {
        std::optional<std::string> name;
        int kind = 0;
        Emit value;
    };
    struct Record
    {
        int kind = 0;
        std::uint16_t headerFlags = 0; // the new header form's flag word
        std::optional<std::string> name;
        std::optional<std::string> typeName;
        std::int32_t tag = 0;
        std::int32_t secondaryTag = 0;
        int ownerLink = 0; // an index into the external links from 1, 0 for none
        std::vector<Attribute> attributes;
        // Literals.
        int literalType = 0;
        std::optional<std::string> literalName;
        Emit literalValue;
        // Early objects.
        std::vector<EarlyAttribute> early;
        // Early records' trailer in its 0xFE form.
        bool bufferTrailer = false;
        // Other kinds: the body after the kind byte (indexed containers).
        std::vector<std::uint8_t> body;
        // Relation header: object tags of the two relation links, 0 for none.
        std::int32_t relation1 = 0;
        std::int32_t relation2 = 0;
        // When not 0: the first relation is instead an external link of this
        // link number (a product component's reference to another file).
        std::int32_t relation1External = 0;
        std::vector<Property> properties;
        // Written (escaped) in place of the property count when not negative.
        int propertyCount = -1;
    };
    struct ExternalLink
    {
        int linkNumber = 0;
        std::int32_t localNumber = 0; // written in the buffer when linkNumber is 0
    };

    bool indexed = true;
    int version = 38;
    std::string header = "NOTHING-CNEXTINFOS-UpdateVersion-StreamBlock-SafeEarlyBlock-StrongEarly";
    std::optional<std::string> release = "V5R33SP0HF0";
    // The string table starts with a 0xFE entry (indexed containers).
    bool emptyTableEntry = true;
    std::vector<ExternalLink> externalLinks;
    std::vector<Record> records;

    std::vector<std::uint8_t> Write();

    // An early object (kind 3) of the type and name, its secondary tag equal
    // to its tag, holding the early attributes.
    static Record EarlyObject(std::int32_t tag, const std::string& typeName, const std::string& name,
                              std::vector<EarlyAttribute> attributes);

    // The fixtures: a plain object (tag 17) with one attribute of every
    // value type, a literal (tag 20, type 21, 7.0, "LENGTH"), optionally a
    // record of kind 7, an early object on the white list (tag 30,
    // "CATDrwDimensionEarly") and one off it (tag 31), with relation records
    // and properties; three external links (link numbers 4, 2 and 0 with
    // local number 99).
    static CATTest_OsmContainerWriter Mixed(bool indexed, bool withKind7, int version = 38);
    // One plain object (tag 1), one literal (tag 2) and one early object
    // (tag 3, on the white list) at a version.
    static CATTest_OsmContainerWriter Small(bool indexed, int version);
    // An indexed container of version 38 with no records.
    static std::vector<std::uint8_t> Empty();

    // The primitive encodings, appended to `out`.
    CATTest_OsmContainerWriter& Byte(std::uint8_t value);
    CATTest_OsmContainerWriter& Raw(const std::vector<std::uint8_t>& bytes);
    CATTest_OsmContainerWriter& LE16(std::uint16_t value);
    CATTest_OsmContainerWriter& LE32(std::uint32_t value);
    // Form I: the one-byte window, two bytes, or the escape, as the value needs.
    CATTest_OsmContainerWriter& Int(int value);
    // Form I, always escaped (five bytes).
    CATTest_OsmContainerWriter& Int5(int value);
    CATTest_OsmContainerWriter& Double(double value);
    CATTest_OsmContainerWriter& Buffer(const std::vector<std::uint8_t>& bytes);
    // A string: a reference in indexed containers, a literal in sequential ones.
    CATTest_OsmContainerWriter& String(const std::string& text);
    CATTest_OsmContainerWriter& OptionalString(const std::optional<std::string>& text);
    CATTest_OsmContainerWriter& Literal(const std::string& text);
    // An external link by link number (a buffer naming the local number
    // when the number is 0).
    CATTest_OsmContainerWriter& ExternalLinkBytes(const ExternalLink& link);
    // An object link, always in a form that no other link starts with.
    CATTest_OsmContainerWriter& ObjectLink(std::int32_t tag);

    // Value emitters for attributes and literals.
    static Emit DoubleValue(double value);
    static Emit IntValue(int value, bool escaped = false);
    static Emit StringValue(const std::string& text);
    // A list: a count, an integer when not empty, the elements (absent ones
    // as 0xFE); in indexed containers an external-link element is followed
    // by an integer.
    static Emit ListValue(std::vector<Emit> elements, bool externalLinks = false);
    static Emit ExternalLinkValue(const ExternalLink& link);

    std::vector<std::uint8_t> out;
    // Where Write put the string-table offset field and each record.
    std::size_t tableOffsetAt = 0;
    std::vector<std::size_t> recordStarts;

private:
    void WriteRecord(const Record& record);
    void WritePlainBody(const Record& record);
    void WriteEarlyBody(const Record& record);
    void WriteEarlyAttribute(const EarlyAttribute& attribute);
    void WriteTrailer(bool buffer);
    void WriteRelation(const Record& record);
    void WriteProperties(const Record& record);
    // A block header whose length is patched by Close.
    std::size_t Open(std::uint8_t field);
    void Close(std::size_t start);

    std::vector<std::optional<std::string>> myTable;
    std::map<std::string, int> myIndex;
};

} // namespace ferrox::internal::test
