/*
 * Builds marshalled CATIA property streams in memory and checks what CATRM_PropertyStreamReader
 * and CATRM_UnmarshallerHelper make of them. The writer first produces the bytes of one object,
 * then wraps them with a byte-order code, and the reader returns an object whose concrete class
 * the tests find by dynamic_cast. Input falls into three outcomes: a filled object, a null result
 * with one warning for a form that is not supported, and a CATRM_InvalidSource exception for data
 * that is cut short or claims too much. The last tests go one level down, to the link bytes from
 * which a symbol's document kind, location and path are taken.
 */
#include <gtest/gtest.h>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_PropertyStreamReader.h"
#include "storage/CATRM_UnmarshallerHelper.h"
#include "storage/CATSchema_MarshalledObjects.h"
#include "testsupport/CATTest_Bytes.h"
#include "testsupport/CATTest_MarshalWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_Bytes;
using test::CATTest_MarshalWriter;
using Symbol = CATTest_MarshalWriter::Symbol;
using Bytes = std::vector<unsigned char>;

// Sixteen different values, so a swapped, shifted or dropped byte makes the comparison fail.
const std::array<unsigned char, 16> theUUID = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(CATRM_PropertyStreamReader, StoragePropertiesOfTheThreeTypesInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        for (int type : {1, 2, 3}) {
            // The byte order goes in twice, once for the object's own numbers and once for the
            // stream around it. The two must agree, or the reader would take the numbers in the
            // wrong order.
            const Bytes stream = CATTest_MarshalWriter::PropertyStream(
                CATTest_MarshalWriter::StorageProperty("CATPart", type, theUUID, bigEndian), bigEndian);
            const auto object = CATRM_PropertyStreamReader::ReadStorageProperty(stream);
            // A dynamic_cast of a null pointer is null, so the check below also catches a read
            // that gave no object.
            const auto* property = dynamic_cast<const CATSchema_StorageProperty*>(object.get());
            ASSERT_NE(property, nullptr) << type;
            EXPECT_EQ(property->userId, "CATPart");
            if (type == 1) {
                EXPECT_NE(dynamic_cast<const CATSchema_StoragePropertyType1*>(property), nullptr);
            } else if (type == 2) {
                // This has to be an ASSERT, because the static_cast on the next line is followed
                // without another check.
                ASSERT_NE(dynamic_cast<const CATSchema_StoragePropertyType2*>(property), nullptr);
                EXPECT_EQ(static_cast<const CATSchema_StoragePropertyType2*>(property)->uuid, theUUID);
            } else {
                ASSERT_NE(dynamic_cast<const CATSchema_StoragePropertyType3*>(property), nullptr);
                EXPECT_EQ(static_cast<const CATSchema_StoragePropertyType3*>(property)->uuid, theUUID);
            }
        }
    }
    // 0x49 is little-endian too.
    const Bytes stream =
        CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::StorageProperty("CATIA", 1), false, 0x49);
    EXPECT_NE(CATRM_PropertyStreamReader::Read(stream), nullptr);
}

// A storage property as the authoring system writes it: a lead byte 0x00
// before each class name met for the first time, neither byte nor name for
// the second text's class, met before.
TEST(CATRM_PropertyStreamReader, StoragePropertyInTheWrittenLayout)
{
    CATTest_Bytes object;
    // Writes 0x34, one length byte and the characters, so a text can hold at most 255 of them.
    // "CATStorageProperty" gets the length 18.
    const auto text = [&object](std::string_view value) {
        object.U8(0x34).U8(static_cast<std::uint8_t>(value.size())).Raw(value);
    };
    object.U8(0x00);
    text("CATStorageProperty");
    // The last three bytes have the same shape as a text: 0x34, the length 1 and one byte, 3. That
    // byte is the property type, which is why a CATSchema_StoragePropertyType3 is expected below.
    object.Raw(Bytes{0x80, 0x01, 0, 0, 0, 0, 0x22, 0x0c, 0, 0, 0, 0x34, 0x01, 0x03});
    object.U8(0x00);
    text("CATUnicodeString");
    object.Raw(Bytes{0xa0, 0x02, 0, 0, 0, 0});
    text("CATProdCont");
    object.U8(0x9f).Raw(Bytes{0xa0, 0x02, 0, 0, 0, 0});
    text("CATProdCont");
    object.U8(0x9f).U8(0x3b).U8(16).Raw(Bytes(theUUID.begin(), theUUID.end())).U8(0x9f);
    // The collector is not handed to the reader, so it must exist before Read runs to receive its
    // warnings.
    CATBase_WarningCollector warnings;
    const auto read = CATRM_PropertyStreamReader::Read(CATTest_MarshalWriter::PropertyStream(object.bytes));
    const auto* property = dynamic_cast<const CATSchema_StoragePropertyType3*>(read.get());
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->userId, "CATProdCont");
    EXPECT_EQ(property->secondText, "CATProdCont");
    EXPECT_EQ(property->uuid, theUUID);
    EXPECT_TRUE(warnings.Warnings().empty());
}

TEST(CATRM_PropertyStreamReader, MarshalVersionOneReadsItsUUIDFromAnOctetArray)
{
    CATTest_MarshalWriter writer;
    writer.TopLevel("CATStorageProperty");
    writer.out.Zeros(6);
    // The marshal version comes first and the property type second: version 1, type 2, hence the
    // Type2 object below. Swapped, the numbers would ask for version 2, which the next test shows
    // is not supported.
    writer.Int(1).Int(2);
    writer.UnicodeString("CATPart").UnicodeString("");
    writer.BeginNested("__NULL_POINTER");
    writer.OctetArray(Bytes(theUUID.begin(), theUUID.end()));
    writer.End();
    const auto object = CATRM_PropertyStreamReader::Read(CATTest_MarshalWriter::PropertyStream(writer.out.bytes));
    const auto* property = dynamic_cast<const CATSchema_StoragePropertyType2*>(object.get());
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->userId, "CATPart");
    EXPECT_EQ(property->uuid, theUUID);
}

TEST(CATRM_PropertyStreamReader, UnsupportedFormsGiveNoObjectWithAWarning)
{
    // The stream stops right after its two numbers. A warning instead of an exception shows that
    // the version is turned down before the missing remainder is asked for.
    CATTest_MarshalWriter version2;
    version2.TopLevel("CATStorageProperty");
    version2.out.Zeros(6);
    version2.Int(2).Int(1);
    CATTest_MarshalWriter type4;
    type4.TopLevel("CATStorageProperty");
    type4.out.Zeros(6);
    // Here the type is a one-byte run and not a second Int, as in the written layout above, so the
    // 4 is reported as the type.
    type4.Int(12).Run({4});
    CATTest_MarshalWriter unknown;
    unknown.TopLevel("CATSomethingElse");
    const Bytes streams[] = {
        CATTest_MarshalWriter::PropertyStream(version2.out.bytes),
        CATTest_MarshalWriter::PropertyStream(type4.out.bytes),
        CATTest_MarshalWriter::PropertyStream(unknown.out.bytes),
        CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::StorageProperty("CATIA", 1), false, 0x60),
    };
    // Matched to the streams by index, so a new case needs an entry at the same place in both
    // arrays.
    const char* warnings[] = {"marshal version 2", "type 4", "'CATSomethingElse'", "byte-order code 0x60"};
    for (std::size_t i = 0; i < std::size(streams); ++i) {
        // A new collector for each stream, so the count of one below belongs to this read alone.
        CATBase_WarningCollector collector;
        EXPECT_EQ(CATRM_PropertyStreamReader::Read(streams[i]), nullptr);
        ASSERT_EQ(collector.Warnings().size(), 1u);
        EXPECT_NE(collector.Warnings()[0].find(warnings[i]), std::string::npos) << collector.Warnings()[0];
    }
}

TEST(CATRM_PropertyStreamReader, DocumentPropertyWithLinkNumbers)
{
    const std::vector<Symbol> symbols = {
        {"CATPart", "File", "C:\\work\\bracket.CATPart"},
        {"CATProduct", "TeamPDM", "D:\\sub\\asm.CATProduct"},
        {"feat", "File", "", false},
    };
    for (bool bigEndian : {false, true}) {
        // Three symbols but only two link numbers: the first symbol has none and reads as 0, and 2
        // and 3 go to the second and third.
        const Bytes stream = CATTest_MarshalWriter::PropertyStream(
            CATTest_MarshalWriter::DocumentProperty(symbols, {2, 3}, bigEndian), bigEndian);
        const auto object = CATRM_PropertyStreamReader::ReadDocumentProperty(stream);
        const auto* document = dynamic_cast<const CATSchema_DocumentProperty*>(object.get());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->symbolProperties.size(), 3u);
        const auto& p = document->symbolProperties;
        EXPECT_EQ(p[0]->linkNumber, 0);
        EXPECT_EQ(p[1]->linkNumber, 2);
        EXPECT_EQ(p[2]->linkNumber, 3);
        EXPECT_EQ(p[0]->documentKind, 1u);
        EXPECT_EQ(p[0]->filePath.locationKind, 1u);
        EXPECT_EQ(p[0]->filePath.path, "C:\\work\\bracket.CATPart");
        EXPECT_EQ(p[1]->documentKind, 2u);
        EXPECT_EQ(p[1]->filePath.locationKind, 2u);
        EXPECT_EQ(p[2]->documentKind, 0u);
        EXPECT_EQ(p[2]->filePath.path, "");
    }
    // With a single symbol the list of link numbers is empty, and the symbol still reads with the
    // number 0.
    const auto single = CATRM_PropertyStreamReader::Read(
        CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::DocumentProperty({symbols[0]}, {})));
    const auto* document = dynamic_cast<const CATSchema_DocumentProperty*>(single.get());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->symbolProperties.size(), 1u);
    EXPECT_EQ(document->symbolProperties[0]->linkNumber, 0);
}

TEST(CATRM_PropertyStreamReader, CountsBeyondTheDataAreRefused)
{
    CATTest_MarshalWriter writer;
    writer.TopLevel("CATDocumentProperty");
    writer.out.Zeros(6);
    // The count is stored as one less than its value: 0x7FFFFFFF is 2147483647, and the message
    // names 2147483648. That no longer fits a signed 32-bit integer, so the addition has to be
    // done in a wider or unsigned type.
    writer.Int(0).Int(0x7FFFFFFF);
    // Pads the object to 50 bytes, far fewer than the count would need. The subtraction relies on
    // less than that having been written so far.
    writer.out.Zeros(50 - writer.out.Size());
    try {
        CATRM_PropertyStreamReader::Read(CATTest_MarshalWriter::PropertyStream(writer.out.bytes));
        FAIL() << "no exception";
    } catch (const CATRM_InvalidSource& error) {
        EXPECT_NE(std::string(error.what()).find("count 2147483648"), std::string::npos) << error.what();
    }
    const Bytes whole = CATTest_MarshalWriter::PropertyStream(CATTest_MarshalWriter::StorageProperty("CATIA", 1));
    // Truncation is an error and not an unsupported form, so each cut must throw, from the empty
    // stream to one that lacks only its last 12 bytes.
    for (std::size_t length : {std::size_t(0), std::size_t(3), std::size_t(20), whole.size() - 12}) {
        const Bytes cut(whole.begin(), whole.begin() + length);
        EXPECT_THROW(CATRM_PropertyStreamReader::Read(cut), CATRM_InvalidSource) << length;
    }
}

TEST(CATRM_UnmarshallerHelper, LinkSequences)
{
    // Kind and location are looked up independently and with regard to case: "cgr" at "Web" gives
    // 4 and 0, "feat" at "File" gives 0 and 1, and the lower-case "catpart" and "file" give 0 for
    // both.
    const struct
    {
        Symbol symbol;
        std::uint32_t kind;
        std::uint32_t location;
    } cases[] = {
        {{"CATPart", "File", "/a.CATPart"}, 1, 1},
        {{"CATProduct", "TeamPDM", "x"}, 2, 2},
        {{"CATMaterial", "File", "m"}, 3, 1},
        {{"cgr", "Web", "c"}, 4, 0},
        {{"catpart", "file", "p"}, 0, 0},
        {{"feat", "File", "", false}, 0, 1},
    };
    for (const auto& c : cases) {
        CATSchema_SymbolProperty property;
        CATRM_UnmarshallerHelper::ExtractFileInfo(CATTest_MarshalWriter::LinkSequence(c.symbol), property);
        EXPECT_EQ(property.documentKind, c.kind) << c.symbol.kind;
        EXPECT_EQ(property.filePath.locationKind, c.location) << c.symbol.location;
        EXPECT_EQ(property.filePath.path, c.symbol.path);
    }
    Bytes cut = CATTest_MarshalWriter::LinkSequence({"CATPart", "File", "abcdef"});
    cut.pop_back();
    CATSchema_SymbolProperty property;
    EXPECT_THROW(CATRM_UnmarshallerHelper::ExtractFileInfo(cut, property), CATRM_InvalidSource);
}

// A link of a release-20 part, byte for byte: it ends after its second text
// and names no file, a link to no document. Cut anywhere before that end, it
// stays an error.
TEST(CATRM_UnmarshallerHelper, ALinkThatEndsAfterItsSecondTextNamesNoDocument)
{
    // The last byte, 0x0d, is the length 13 of "GenericLocate"; the 0x05 further down is that of
    // "DocId".
    Bytes link = {0x01, 0x72, 0x00, 0x00, 0x00, 0x00, 0x0d};
    for (char c : std::string_view("GenericLocate")) {
        link.push_back(static_cast<unsigned char>(c));
    }
    link.insert(link.end(), {0x06, 0x00, 0x00, 0x00, 0x05});
    for (char c : std::string_view("DocId")) {
        link.push_back(static_cast<unsigned char>(c));
    }
    // 7 bytes, 13 letters, 5 bytes and 5 letters. The cut lengths below are counted from this
    // layout.
    ASSERT_EQ(link.size(), 30u);
    CATSchema_SymbolProperty property;
    // Filled with other values first, so the checks fail unless ExtractFileInfo resets all three
    // fields for a link that names no file.
    property.documentKind = CATSchema_SymbolProperty::CATPart;
    property.filePath.locationKind = CATSchema_SymbolPropertyFilePath::File;
    property.filePath.path = "left over";
    CATRM_UnmarshallerHelper::ExtractFileInfo(link, property);
    EXPECT_EQ(property.documentKind, CATSchema_SymbolProperty::Other);
    EXPECT_EQ(property.filePath.locationKind, CATSchema_SymbolPropertyFilePath::OtherLocation);
    EXPECT_EQ(property.filePath.path, "");
    // Nothing at all, just before the first length byte, right after the first text (7 + 13 = 20),
    // and one letter short of the end.
    for (std::size_t length : {std::size_t(0), std::size_t(6), std::size_t(20), std::size_t(29)}) {
        const Bytes cut(link.begin(), link.begin() + length);
        EXPECT_THROW(CATRM_UnmarshallerHelper::ExtractFileInfo(cut, property), CATRM_InvalidSource) << length;
    }
}

} // namespace
} // namespace ferrox::internal
