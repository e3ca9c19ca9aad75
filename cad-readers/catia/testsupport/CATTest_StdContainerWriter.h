#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal::test {

// Writes standards containers: the header with its string pairs, the
// enumeration and type sections and the value nodes, record by record, with
// counts the caller gives (so that they may lie).
class CATTest_StdContainerWriter
{
public:
    CATTest_Bytes out;

    // Markers, the uninterpreted word and the string pairs.
    CATTest_StdContainerWriter& Header(const std::vector<std::pair<std::string, std::string>>& pairs);
    CATTest_StdContainerWriter& Marker(std::string_view marker) { out.Raw(marker); return *this; }
    CATTest_StdContainerWriter& Count(std::uint32_t count) { out.LE32(count); return *this; }
    CATTest_StdContainerWriter& String(std::string_view text);
    CATTest_StdContainerWriter& EnumDef(std::string_view name, const std::vector<std::string>& enumerators);
    // A field: its leading byte, name and node value; with the trailer byte 3
    // and its 8 bytes when asked.
    CATTest_StdContainerWriter& FieldStart(std::string_view name);
    CATTest_StdContainerWriter& FieldTrailer();
    // A node value's head: root id, type code, count; the values follow.
    CATTest_StdContainerWriter& NodeValue(std::uint16_t typeCode, std::uint32_t count);
    // The head of a value node of a kind (0: a node value follows, 1: a
    // complex body follows).
    CATTest_StdContainerWriter& ValueNode(std::string_view name, std::uint8_t kind);
    CATTest_StdContainerWriter& ComplexBody(std::string_view elementName, std::uint16_t listCode, std::uint32_t count);
    CATTest_StdContainerWriter& U32(std::uint32_t value) { out.LE32(value); return *this; }
    CATTest_StdContainerWriter& I32(std::int32_t value) { out.LE32(static_cast<std::uint32_t>(value)); return *this; }
    CATTest_StdContainerWriter& F32(float value);
    CATTest_StdContainerWriter& F64(double value) { out.LEDouble(value); return *this; }
    CATTest_StdContainerWriter& EnumValue(std::string_view enumName, std::uint32_t number)
    {
        return String(enumName).U32(number);
    }

    // A drafting standards container: three enumerations ("Style" twice),
    // two type definitions and the value nodes "drafting:ISO" (with "General
    // Settings", "a.b", a string list "Item" of three, a type-value list
    // "Row" of three, an enumerated value, values of every kind and a field
    // with its trailer), "drafting:ANSI", "Mydrafting_Set:JIS",
    // "Drafting:ISO", "thread:Metric_Thick_Pitch" and a node of kind 2.
    static std::vector<unsigned char> Drafting();
    // A container of `nodes` top-level value nodes under "drafting:ISO", each
    // with a double, an integer and a string.
    static std::vector<unsigned char> Large(int nodes);
};

} // namespace ferrox::internal::test
