/*
 * Walks the bytes of a standards container once, front to back, and builds three lists of nodes
 * from them. Parse runs the section readers in the order the sections lie in the bytes; they all
 * move one shared position, so a reader called alone or out of order starts at the wrong byte. The
 * enumerations have to come first, because the later sections look up enumerator names in that
 * list. Names and string values point into the input, which must stay alive as long as the nodes.
 */
#include "pmi/CATRM_StdNodesParser.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

void CATRM_StdNodesParser::Parse()
{
    ReadHeader();
    ReadEnums();
    ReadTypes();
    ReadValues();
    ReadEnd();
}

void CATRM_StdNodesParser::Need(std::size_t n) const
{
    // myPos stays within the data, so this subtraction cannot wrap, whereas a sum of myPos and n
    // could.
    if (n > myData.size() - myPos) {
        RaiseInvalidSource("Truncated standards container at byte " + std::to_string(myPos));
    }
}

// Dividing what remains by the smallest element size keeps a false count from causing a huge
// reserve, and needs no product that could overflow. With 100 bytes left and `least` 12, a count
// of 8 passes and 9 is refused. The byte reported is where the count itself starts. `least` must
// not be 0.
std::uint32_t CATRM_StdNodesParser::Count(std::size_t least)
{
    const std::size_t at = myPos;
    const std::uint32_t count = U32();
    if (count > (myData.size() - myPos) / least) {
        RaiseInvalidSource("Truncated standards container at byte " + std::to_string(at));
    }
    return count;
}

std::uint8_t CATRM_StdNodesParser::U8()
{
    Need(1);
    return myData[myPos++];
}

std::uint16_t CATRM_StdNodesParser::U16()
{
    Need(2);
    const auto value = static_cast<std::uint16_t>(myData[myPos] | (myData[myPos + 1] << 8));
    myPos += 2;
    return value;
}

std::uint32_t CATRM_StdNodesParser::U32()
{
    Need(4);
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | myData[myPos + i];
    }
    myPos += 4;
    return value;
}

std::string_view CATRM_StdNodesParser::String()
{
    const std::size_t at = myPos;
    const std::uint32_t length = U32();
    if (length > myData.size() - myPos) {
        RaiseInvalidSource("Truncated standards container at byte " + std::to_string(at));
    }
    const std::string_view text(reinterpret_cast<const char*>(myData.data()) + myPos, length);
    myPos += length;
    return text;
}

void CATRM_StdNodesParser::CheckSignature(std::string_view)
{
    Need(4);
    myPos += 4;
}

void CATRM_StdNodesParser::ReadHeader()
{
    CheckSignature("_STD");
    Need(4);
    myPos += 4;
    // A pair is two strings of at least a 4-byte length each, hence 8. Their text is dropped, but
    // both must be read to reach the next section.
    const std::uint32_t pairs = Count(8);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        String();
        String();
    }
}

void CATRM_StdNodesParser::ReadEnums()
{
    CheckSignature("_ENM");
    NodeList list;
    // 12 is the smallest definition: 4 bytes each for the name's length, the skipped id and the
    // enumerator count. The member list is replaced only once every definition has been read.
    const std::uint32_t count = Count(12);
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        list.push_back(ReadEnumDefNode());
    }
    enums = std::move(list);
}

void CATRM_StdNodesParser::ReadTypes()
{
    CheckSignature("_TYP");
    NodeList list;
    const std::uint32_t count = Count(12);
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        list.push_back(ReadTypeDefNode());
    }
    types = std::move(list);
}

void CATRM_StdNodesParser::ReadValues()
{
    CheckSignature("_VAL");
    NodeList list;
    // 4 bytes of name length and the kind byte; a node of a kind other than 0 or 1 ends there.
    const std::uint32_t count = Count(5);
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        list.push_back(ReadValueNode());
    }
    values = std::move(list);
}

void CATRM_StdNodesParser::ReadEnd()
{
    CheckSignature("_END");
}

std::unique_ptr<CATSchema_StdEnumDefNode> CATRM_StdNodesParser::ReadEnumDefNode()
{
    auto node = std::make_unique<CATSchema_StdEnumDefNode>(String());
    SkipNodeRootId();
    const std::uint32_t count = Count(4);
    node->values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        node->values.push_back(String());
    }
    return node;
}

std::unique_ptr<CATSchema_StdTypeDefNode> CATRM_StdNodesParser::ReadTypeDefNode()
{
    auto node = std::make_unique<CATSchema_StdTypeDefNode>(String());
    SkipNodeRootId();
    // A field takes at least 15 bytes: 1 skipped, 4 of name length, 4 of id, 2 of type code and 4
    // of count.
    const std::uint32_t count = Count(15);
    node->children.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        node->children.push_back(ReadTypeFieldNode());
    }
    return node;
}

std::unique_ptr<CATSchema_StdValueNode> CATRM_StdNodesParser::ReadTypeFieldNode()
{
    U8();
    auto node = std::make_unique<CATSchema_StdValueNode>(String());
    node->values = ReadNodeValue();
    // The next byte is only looked at: a 3 is skipped with the 8 bytes after it, anything else is
    // left for the next reader. The size check keeps the look inside the data when a field ends
    // it.
    if (myPos < myData.size() && myData[myPos] == 3) {
        Need(9);
        myPos += 9;
    }
    return node;
}

std::vector<boost::any> CATRM_StdNodesParser::ReadNodeValue()
{
    SkipNodeRootId();
    const std::uint16_t typeCode = U16();
    // Values of an unknown code take no bytes, so for them the bound of 1 does no more than cap
    // the list at the number of bytes left.
    const std::uint32_t count = Count(1);
    std::vector<boost::any> list;
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        list.push_back(ReadAny(typeCode));
    }
    return list;
}

std::unique_ptr<CATSchema_StdValueNode> CATRM_StdNodesParser::ReadValueNode()
{
    const std::string_view name = String();
    const std::uint8_t kind = U8();
    if (kind == 1) {
        return ReadComplexValueNode(name);
    }
    auto node = std::make_unique<CATSchema_StdValueNode>(name);
    if (kind == 0) {
        node->values = ReadNodeValue();
    }
    return node;
}

std::unique_ptr<CATSchema_StdValueNode> CATRM_StdNodesParser::ReadComplexValueNode(std::string_view name)
{
    auto node = std::make_unique<CATSchema_StdValueNode>(name);
    const std::string_view elementName = String();
    SkipNodeRootId();
    const std::uint16_t listCode = U16();
    switch (listCode) {
    case 0x0E00:
    case 0x4E00: {
        const std::uint32_t count = Count(8);
        node->children.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            node->children.push_back(ReadTypeValNode(elementName));
        }
        break;
    }
    case 0x1100: {
        const std::uint32_t count = Count(8);
        node->children.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Both are read into locals first because the order in which function arguments are
            // evaluated is not fixed, and the name comes before the number in the bytes.
            const std::string_view enumName = String();
            const std::uint32_t number = U32();
            node->children.push_back(std::make_unique<CATSchema_StdValueNode>(elementName,
                                                                               GetEnumValue(enumName, number)));
        }
        break;
    }
    case 0x1200:
    case 0x5200: {
        const std::uint32_t count = Count(4);
        node->children.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            node->children.push_back(std::make_unique<CATSchema_StdValueNode>(elementName, String()));
        }
        break;
    }
    default:
        U32(); // the count of elements that are not stored
        break;
    }
    return node;
}

std::unique_ptr<CATSchema_StdTypeValNode> CATRM_StdNodesParser::ReadTypeValNode(std::string_view name)
{
    auto node = std::make_unique<CATSchema_StdTypeValNode>(name);
    String();
    const std::uint32_t count = Count(15);
    node->children.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        node->children.push_back(ReadTypeFieldNode());
    }
    return node;
}

boost::any CATRM_StdNodesParser::ReadAny(std::uint16_t typeCode)
{
    switch (typeCode) {
    case 0x0300:
        return U32();
    case 0x8300:
        return static_cast<std::int32_t>(U32());
    case 0x4300: {
        const std::uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 0x0700:
    case 0x4700: {
        const std::uint64_t low = U32();
        const std::uint64_t bits = low | (static_cast<std::uint64_t>(U32()) << 32);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 0x1100: {
        const std::string_view enumName = String();
        return GetEnumValue(enumName, U32());
    }
    case 0x1200:
    case 0x5200:
        return String();
    default:
        // insert reports true only for a code this parser has not met before, which limits the
        // warning to one per code. No bytes are consumed here.
        if (myUnknownTypes.insert(typeCode).second) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", typeCode);
            CATBase_Warn(std::string("Standards container: value type 0x") + code + " is unknown; its values are empty");
        }
        return {};
    }
}

// The first definition with the name decides; a number outside its range does not lead on to a
// later one of the same name. With three enumerators, 1 to 3 are found, while 0 and 4 give an
// empty view. Callers store that as an empty string, not as an empty any.
std::string_view CATRM_StdNodesParser::GetEnumValue(std::string_view enumName, std::uint32_t number) const
{
    for (const auto& node : enums) {
        if (node->name != enumName) {
            continue;
        }
        const auto& values = static_cast<const CATSchema_StdEnumDefNode&>(*node).values;
        if (number >= 1 && number <= values.size()) {
            return values[number - 1];
        }
        return {};
    }
    return {};
}

} // namespace ferrox::internal
