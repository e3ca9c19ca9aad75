/*
 * Builds marshalled objects by appending tagged values to one growing byte buffer, in a byte order
 * fixed when the writer is made. Nested objects depend on what came before: a class name is
 * written where its class is first met, so the order of calls decides the bytes. The object from
 * StorageProperty or DocumentProperty is meant to be handed to PropertyStream, which puts the
 * byte-order code and the leading texts in front of it.
 */
#include "testsupport/CATTest_MarshalWriter.h"

namespace ferrox::internal::test {

namespace {
constexpr std::uint8_t theIntTag = 0x03;
constexpr std::uint8_t theShortTag = 0x02;
constexpr std::uint8_t theRunTag = 0x12;
constexpr std::uint8_t theEnd = 0x9F;
} // namespace

// Big-endian starts with the highest byte, little-endian with the lowest: 12 in four bytes is 00
// 00 00 0C or 0C 00 00 00.
void CATTest_MarshalWriter::Number(std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        const int shift = myBigEndian ? 8 * (size - 1 - i) : 8 * i;
        out.U8(static_cast<std::uint8_t>(value >> shift));
    }
}

CATTest_MarshalWriter& CATTest_MarshalWriter::Int(std::int32_t value)
{
    out.U8(theIntTag);
    Number(static_cast<std::uint32_t>(value), 4);
    return *this;
}

CATTest_MarshalWriter& CATTest_MarshalWriter::Short(std::int16_t value)
{
    out.U8(theShortTag);
    Number(static_cast<std::uint16_t>(value), 2);
    return *this;
}

// The length takes one byte, so a run must not exceed 255 bytes. An empty run is still a tag and a
// zero length.
CATTest_MarshalWriter& CATTest_MarshalWriter::Run(const std::vector<unsigned char>& bytes)
{
    out.U8(theRunTag).U8(static_cast<std::uint8_t>(bytes.size())).Raw(bytes);
    return *this;
}

CATTest_MarshalWriter& CATTest_MarshalWriter::Text(std::string_view text)
{
    return Run(std::vector<unsigned char>(text.begin(), text.end()));
}

CATTest_MarshalWriter& CATTest_MarshalWriter::End()
{
    out.U8(theEnd);
    return *this;
}

CATTest_MarshalWriter& CATTest_MarshalWriter::BeginNested(const std::string& className)
{
    // The insertion succeeds for a class not met yet; a second object of the same class starts
    // directly with the six zero bytes.
    if (myMet.insert(className).second) {
        out.U8(0);
        Text(className);
    }
    out.Zeros(6);
    return *this;
}

// Unlike BeginNested, this writes the name without asking whether the class was met, and leaves
// the six zero bytes to the caller.
CATTest_MarshalWriter& CATTest_MarshalWriter::TopLevel(const std::string& className)
{
    myMet.insert(className);
    out.U8(0);
    Text(className);
    return *this;
}

CATTest_MarshalWriter& CATTest_MarshalWriter::UnicodeString(std::string_view text)
{
    BeginNested("CATUnicodeString");
    Text(text);
    return End();
}

CATTest_MarshalWriter& CATTest_MarshalWriter::OctetArray(const std::vector<unsigned char>& bytes)
{
    BeginNested("CATOctetArray");
    Int(static_cast<std::int32_t>(bytes.size()));
    // Each byte is a run of its own, so one byte of content costs three: 0x12, 0x01 and the value.
    for (unsigned char byte : bytes) {
        Run({byte});
    }
    return End();
}

std::vector<unsigned char> CATTest_MarshalWriter::StorageProperty(const std::string& userId, int type,
                                                                  std::array<unsigned char, 16> uuid, bool bigEndian)
{
    CATTest_MarshalWriter writer(bigEndian);
    writer.TopLevel("CATStorageProperty");
    writer.out.Zeros(6);
    writer.Int(12);
    writer.Run({static_cast<unsigned char>(type)});
    writer.UnicodeString(userId);
    writer.UnicodeString("");
    // Type 1 gets the empty run, type 3 the uuid, and type 2 both in this order; other types get
    // neither.
    if (type == 1 || type == 2) {
        writer.Run({});
    }
    if (type == 2 || type == 3) {
        writer.Run(std::vector<unsigned char>(uuid.begin(), uuid.end()));
    }
    writer.End();
    writer.out.Zeros(10);
    return writer.out.bytes;
}

// These bytes are untagged and ignore the writer's byte order: the path length is little-endian in
// either case. Location and kind have one-byte lengths, the path a two-byte one.
std::vector<unsigned char> CATTest_MarshalWriter::LinkSequence(const Symbol& symbol)
{
    CATTest_Bytes sequence;
    sequence.U8(3).Zeros(3 + 4);
    const auto text = [&sequence](std::string_view value) {
        sequence.U8(static_cast<std::uint8_t>(value.size())).Raw(value);
    };
    text("link");
    sequence.Zeros(4);
    text("symbol");
    sequence.Zeros(3);
    text(symbol.location);
    text(symbol.kind);
    if (symbol.withPath) {
        sequence.LE16(static_cast<std::uint16_t>(symbol.path.size())).Raw(symbol.path);
    }
    return sequence.bytes;
}

std::vector<unsigned char> CATTest_MarshalWriter::DocumentProperty(const std::vector<Symbol>& symbols,
                                                                   const std::vector<std::int32_t>& linkNumbers,
                                                                   bool bigEndian)
{
    CATTest_MarshalWriter writer(bigEndian);
    writer.TopLevel("CATDocumentProperty");
    writer.out.Zeros(6);
    writer.Int(0);
    // The count leaves out the first symbol: three symbols write 2, and an empty list writes -1.
    writer.Int(static_cast<std::int32_t>(symbols.size()) - 1);
    for (const Symbol& symbol : symbols) {
        writer.BeginNested("CATSymbolProperty");
        writer.Int(0);
        writer.OctetArray(LinkSequence(symbol));
        writer.Int(0).Int(0).Int(0).Short(0).Short(0);
        writer.End();
    }
    // Written as given and not checked against the count above, so the caller has to keep the two
    // in step.
    for (std::int32_t number : linkNumbers) {
        writer.Int(number);
    }
    writer.End();
    return writer.out.bytes;
}

std::vector<unsigned char> CATTest_MarshalWriter::PropertyStream(const std::vector<unsigned char>& object,
                                                                 bool bigEndian, std::uint8_t byteOrder)
{
    CATTest_MarshalWriter writer(bigEndian);
    // A non-zero byteOrder replaces this code byte alone; the lengths below still follow
    // bigEndian, so code and contents can be made to disagree.
    writer.out.U8(byteOrder != 0 ? byteOrder : (bigEndian ? 'T' : 'M'));
    for (std::string_view text : {"CATIA", "V5", "Property"}) {
        writer.Number(text.size(), 4);
        writer.out.Raw(text);
    }
    writer.Number(80, 4);
    writer.out.Zeros(80);
    // Copied as it is, so the object has to be built with the same byte order beforehand.
    writer.out.Raw(object);
    return writer.out.bytes;
}

std::string CATTest_PropertySets(int release, int firstStreamed)
{
    std::string text = "PropertySet LastSaveVersion <Version>5/<Version><Release>" + std::to_string(release) +
                       "/<Release><ServicePack>0/<ServicePack><BuildDate>2023-01-01/<BuildDate><HotFix>0/<HotFix>";
    if (firstStreamed != 0) {
        text += " FirstStreamed <Version>5/<Version><Release>" + std::to_string(firstStreamed) + "/<Release>";
    }
    return text;
}

} // namespace ferrox::internal::test
