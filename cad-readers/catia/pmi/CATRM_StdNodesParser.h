#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "pmi/CATSchema_StdNodes.h"

namespace ferrox::internal {

// Decodes a standards container ("CATStdCont"): a header, enumeration
// definitions, type definitions, value nodes and an end marker, each section
// after a 4-byte marker that is not compared. Little-endian numbers; a string
// is a 32-bit byte count and its bytes, kept as a view. Every read is checked
// against the bytes ("Truncated standards container at byte <n>"), and every
// count against what remains before anything is reserved. An enumerated
// value whose enumeration or enumerator does not exist is the empty string;
// a value type outside the known codes is an empty value, warned about once
// per code ("Standards container: value type 0x<code> is unknown; its values
// are empty").
class CATRM_StdNodesParser
{
public:
    using NodeList = std::vector<std::unique_ptr<CATSchema_StdBaseNode>>;

    explicit CATRM_StdNodesParser(std::span<const unsigned char> data) : myData(data) {}

    void Parse();
    void ReadHeader();
    void ReadEnums();
    void ReadTypes();
    void ReadValues();
    void ReadEnd();

    // What remains after the end marker is not read.
    std::size_t Position() const { return myPos; }

    std::string_view GetEnumValue(std::string_view enumName, std::uint32_t number) const;

    NodeList enums;
    NodeList types;
    NodeList values;

private:
    void CheckSignature(std::string_view marker);
    void SkipNodeRootId() { Need(4), myPos += 4; }
    std::unique_ptr<CATSchema_StdEnumDefNode> ReadEnumDefNode();
    std::unique_ptr<CATSchema_StdTypeDefNode> ReadTypeDefNode();
    std::unique_ptr<CATSchema_StdValueNode> ReadTypeFieldNode();
    std::vector<boost::any> ReadNodeValue();
    std::unique_ptr<CATSchema_StdValueNode> ReadValueNode();
    std::unique_ptr<CATSchema_StdValueNode> ReadComplexValueNode(std::string_view name);
    std::unique_ptr<CATSchema_StdTypeValNode> ReadTypeValNode(std::string_view name);
    boost::any ReadAny(std::uint16_t typeCode);

    void Need(std::size_t n) const;
    // A count of elements of at least `least` bytes each.
    std::uint32_t Count(std::size_t least);
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::string_view String();

    std::span<const unsigned char> myData;
    std::size_t myPos = 0;
    std::set<std::uint16_t> myUnknownTypes;
};

} // namespace ferrox::internal
