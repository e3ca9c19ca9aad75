/*
 * Builds the bytes of a standards container by appending to one buffer, with small chained calls
 * that each write one piece of a record. Nothing checks the sequence: the caller opens a section
 * with a marker and a count and then writes that many records, and follows the head of a value
 * with the values themselves. Two static methods use these pieces to make complete containers, a
 * small varied one and one of any size.
 */
#include "testsupport/CATTest_StdContainerWriter.h"

#include <cstring>

namespace ferrox::internal::test {

CATTest_StdContainerWriter& CATTest_StdContainerWriter::Header(
    const std::vector<std::pair<std::string, std::string>>& pairs)
{
    Marker("_STD").U32(0x01020304).Count(static_cast<std::uint32_t>(pairs.size()));
    for (const auto& [a, b] : pairs) {
        String(a).String(b);
    }
    return *this;
}

// Writes the length in bytes as 32 bits, low byte first, then the text without a terminator. "ISO"
// takes 7 bytes: 03 00 00 00 and the three letters.
CATTest_StdContainerWriter& CATTest_StdContainerWriter::String(std::string_view text)
{
    out.LE32(static_cast<std::uint32_t>(text.size()));
    out.Raw(text);
    return *this;
}

// The count comes from the list here, so it agrees with the names that follow.
CATTest_StdContainerWriter& CATTest_StdContainerWriter::EnumDef(std::string_view name,
                                                                const std::vector<std::string>& enumerators)
{
    String(name).U32(0xAAAAAAAA).Count(static_cast<std::uint32_t>(enumerators.size()));
    for (const auto& enumerator : enumerators) {
        String(enumerator);
    }
    return *this;
}

CATTest_StdContainerWriter& CATTest_StdContainerWriter::FieldStart(std::string_view name)
{
    out.U8(0x07);
    return String(name);
}

CATTest_StdContainerWriter& CATTest_StdContainerWriter::FieldTrailer()
{
    out.U8(3);
    out.Zeros(8);
    return *this;
}

// Writes a head of 10 bytes. For a well-formed node the caller must add exactly count values of
// the kind that the code stands for.
CATTest_StdContainerWriter& CATTest_StdContainerWriter::NodeValue(std::uint16_t typeCode, std::uint32_t count)
{
    U32(0xBBBBBBBB);
    out.LE16(typeCode);
    return Count(count);
}

CATTest_StdContainerWriter& CATTest_StdContainerWriter::ValueNode(std::string_view name, std::uint8_t kind)
{
    String(name);
    out.U8(kind);
    return *this;
}

CATTest_StdContainerWriter& CATTest_StdContainerWriter::ComplexBody(std::string_view elementName,
                                                                    std::uint16_t listCode, std::uint32_t count)
{
    String(elementName).U32(0xCCCCCCCC);
    out.LE16(listCode);
    return Count(count);
}

CATTest_StdContainerWriter& CATTest_StdContainerWriter::F32(float value)
{
    std::uint32_t bits;
    // Copies the bit pattern, so no digit is lost: 0.1f is 0x3DCCCCCD and is written as CD CC CC
    // 3D.
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

std::vector<unsigned char> CATTest_StdContainerWriter::Drafting()
{
    CATTest_StdContainerWriter w;
    w.Header({{"Version", "1"}, {"Origin", "test"}});
    // The section counts are written by hand: 3 enumerations here, 2 types and 16 value nodes
    // below. Adding or removing a record means changing its count too.
    w.Marker("_ENM").Count(3);
    w.EnumDef("Style", {"ISO", "ANSI"}).EnumDef("Unit", {"mm", "inch"}).EnumDef("Style", {"JIS"});
    w.Marker("_TYP").Count(2);
    w.String("Point").U32(1).Count(2);
    w.FieldStart("X").NodeValue(0x0700, 1).F64(0.0);
    w.FieldStart("Y").NodeValue(0x0700, 1).F64(0.0);
    w.String("Empty").U32(2).Count(0);

    w.Marker("_VAL").Count(16);
    // drafting:ISO and what lies below it.
    w.ValueNode("drafting:ISO", 0).NodeValue(0x1200, 1).String("root");
    w.ValueNode("drafting:ISO.General Settings", 0).NodeValue(0x0700, 1).F64(2.5);
    w.ValueNode("drafting:ISO.a.b", 0).NodeValue(0x8300, 2).I32(-5).I32(7);
    w.ValueNode("drafting:ISO.Item", 1).ComplexBody("Item", 0x1200, 3).String("first").String("second").String("third");
    w.ValueNode("drafting:ISO", 1).ComplexBody("Row", 0x4E00, 3);
    // Each row is a name, a field count of 1 and the field "Index", which holds 0, 1 and 2 in
    // turn.
    for (int i = 0; i < 3; ++i) {
        w.String("unused").Count(1);
        w.FieldStart("Index").NodeValue(0x0300, 1).U32(static_cast<std::uint32_t>(i));
    }
    // Number 3 lies beyond the two enumerators of the first "Style", and no enumeration "Nope" is
    // defined above.
    w.ValueNode("drafting:ISO.Style", 0).NodeValue(0x1100, 3).EnumValue("Style", 2).EnumValue("Style", 3).EnumValue("Nope", 1);
    w.ValueNode("drafting:ISO.Float", 0).NodeValue(0x4300, 1).F32(0.1f);
    w.ValueNode("drafting:ISO.Unsigned", 0).NodeValue(0x0300, 1).U32(3);
    w.ValueNode("drafting:ISO.Name", 0).NodeValue(0x5200, 1).String("ISO");
    w.ValueNode("drafting:ISO.Double", 0).NodeValue(0x4700, 2).F64(-1.25).F64(1e6);
    w.ValueNode("drafting:ISO.Unit", 1).ComplexBody("Unit", 0x1100, 2).EnumValue("Unit", 2).EnumValue("Unit", 0);
    // Further standards, and keys that are no drafting standard.
    w.ValueNode("drafting:ANSI.Scale", 0).NodeValue(0x0700, 1).F64(1.0);
    w.ValueNode("Mydrafting_Set:JIS", 0).NodeValue(0x8300, 1).I32(1);
    w.ValueNode("Drafting:ISO", 0).NodeValue(0x8300, 1).I32(2);
    w.ValueNode("thread:Metric_Thick_Pitch", 0).NodeValue(0x8300, 1).I32(3);
    w.ValueNode("Kind2", 2);
    w.Marker("_END");
    return w.out.bytes;
}

// Spreads the nodes over 50 groups, with the running number keeping the names distinct. Node 51 is
// "drafting:ISO.Group1.Setting 51" with the values 25.5 and -1.0. The number of nodes must not be
// negative.
std::vector<unsigned char> CATTest_StdContainerWriter::Large(int nodes)
{
    CATTest_StdContainerWriter w;
    w.Header({});
    w.Marker("_ENM").Count(0).Marker("_TYP").Count(0);
    w.Marker("_VAL").Count(static_cast<std::uint32_t>(nodes));
    for (int i = 0; i < nodes; ++i) {
        const std::string group = "drafting:ISO.Group" + std::to_string(i % 50) + ".Setting " + std::to_string(i);
        w.ValueNode(group, 0).NodeValue(0x0700, 2).F64(i * 0.5).F64(-1.0);
    }
    w.Marker("_END");
    return w.out.bytes;
}

} // namespace ferrox::internal::test
