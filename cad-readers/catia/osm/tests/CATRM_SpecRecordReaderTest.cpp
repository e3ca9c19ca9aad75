/*
 * Checks the reading of single records and, through the container reader, of whole containers
 * built by the test writer. Container kind, version and the light flag decide which parts of a
 * record are present or skipped, so the same bytes are read under different settings and the count
 * of bytes left shows what was consumed. Objects made by a record go into the shared object list.
 * The last test covers a damaged property count, which an indexed container survives with a
 * warning and a sequential one does not.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "osm/CATRM_SpecRecordReader.h"
#include "testsupport/CATTest_OsmContainerWriter.h"

namespace ferrox::internal {
namespace {

using Writer = test::CATTest_OsmContainerWriter;

// Reads one record in its constructor and keeps the outcome for the checks. An invalid source is
// stored as text in error, with result left at its default, so a test can look at the objects and
// the bytes left after a failure too.
struct RecordRun
{
    RecordRun(const std::vector<unsigned char>& bytes, char kind, int version, bool light = false,
              bool whiteList = false)
        : context(nullptr, objects, whiteList, bytes.data())
    {
        context.kind = kind;
        context.version = version;
        Base_ByteView view(bytes.data(), bytes.size());
        CATRM_SpecRecordReader reader(&view, context, objects, light);
        try {
            result = reader.ReadSpecRecord();
        } catch (const CATRM_InvalidSource& e) {
            error = e.what();
        }
        left = view.Remaining();
    }
    // Members are constructed in the order of declaration, and context is built from objects, so
    // this one has to come first.
    CATSchema_SpecObjectList objects;
    CATRM_OSMReadersContext context;
    CATRM_SpecRecordReader::Result result;
    std::string error;
    std::size_t left = 0;
};

TEST(CATRM_SpecRecordReader, Records)
{
    // A record of kind 1 makes no object; from version 35 on its trailer
    // follows (an escaped integer and one byte).
    const std::vector<unsigned char> kind1 = {1, 0x80, 0, 0, 0, 0, 0};
    // Only the kind byte is taken, 7 - 1 = 6 left. At version 35 the trailer takes 5 + 1 bytes
    // more and nothing remains.
    EXPECT_EQ(RecordRun(kind1, 'S', 34).left, 6u);
    const RecordRun v35(kind1, 'S', 35);
    EXPECT_EQ(v35.left, 0u);
    EXPECT_EQ(v35.result.object, nullptr);
    EXPECT_TRUE(v35.objects.empty());

    // An early object: version 25 reads one attribute of name, dropped text
    // and integers; the trailer flags follow without the skipped byte.
    const std::vector<unsigned char> early25 = {3, 0x02, 'n', 0x02, 'T', 0xEA, 5, 0, 0, 0, 0x81, 0x89, 0x00,
                                                0x02, 'a', 0xFE, 0x82, 0x87, 0x81, 0x81};
    // The light flag is set here as well, but at version 25 the body is read all the same.
    const RecordRun read25(early25, 'X', 25, true);
    ASSERT_EQ(read25.objects.size(), 1u) << read25.error;
    EXPECT_EQ(read25.left, 0u);
    // The identifier 0xEA is a buffer of 0xEA - 0xE6 = 4 bytes, and 5, 0, 0, 0 is the tag in
    // little-endian order. The secondary tag is 0x89 - 0x81 = 8.
    EXPECT_EQ(read25.objects[0]->tag, 5);
    EXPECT_EQ(read25.objects[0]->secondaryTag, 8);
    const auto& attribute = dynamic_cast<const CATSchema_SpecAttributeEarly&>(*read25.objects[0]->attributes.at(0));
    EXPECT_EQ(attribute.name, "a");
    // 0x82 is a count of one and 0x87 is the integer 0x87 - 0x81 = 6.
    EXPECT_EQ(attribute.values.integers, std::vector<int>{6});
    EXPECT_EQ(attribute.number, 0);
    // At version 26 in an indexed container, light skips the body.
    const RecordRun light26(early25, 'X', 26, true);
    ASSERT_EQ(light26.objects.size(), 1u);
    EXPECT_TRUE(light26.result.bodySkipped);
    EXPECT_TRUE(light26.objects[0]->attributes.empty());
    // Reading stops behind the secondary tag, 12 of 20 bytes in. The body stays unread, so a
    // caller has to find the next record by other means than this view.
    EXPECT_EQ(light26.left, 8u);

    // Too short an identifier.
    const std::vector<unsigned char> shortId = {3, 0xFE, 0xFE, 0xE9, 1, 2, 3, 0x81, 0x81};
    const RecordRun bad(shortId, 'S', 38);
    EXPECT_EQ(bad.error, "Identifier buffer of 3 bytes in specification container at byte 3");
    EXPECT_TRUE(bad.objects.empty());
}

TEST(CATRM_SpecRecordReader, AttributeTypeCodes)
{
    Writer writer = Writer::Small(false, 38);
    writer.records.resize(1);
    // A type code has two bytes or three; the third ends up in extra, which stays 0 without it.
    // "Empty" comes last on purpose: it is found only if the trailing block of "Listed" was
    // consumed completely.
    writer.records[0].attributes = {
        {"Short", 1, {0x00, 0x08}, Writer::IntValue(4)},
        // A string list with a trailing block of one group of one double.
        {"Listed", 2, {0x20, 0x12, 0x01},
         [](Writer& w) { w.Int(1).Int(0).String("x").Int(1).Int(1).Double(0.5); }},
        {"Empty", 3, {0x00, 0x09}},
    };
    const auto bytes = writer.Write();
    CATBase_Model model(nullptr);
    CATSchema_SpecObjectList objects;
    CATRM_OSMContainerReader reader;
    reader.Read(bytes, model, objects, nullptr);
    ASSERT_EQ(objects.size(), 1u);
    const auto& attributes = objects[0]->attributes;
    ASSERT_EQ(attributes.size(), 3u);
    const auto& shortCode = dynamic_cast<const CATSchema_SpecAttribute&>(*attributes[0]);
    EXPECT_EQ(shortCode.typeCode.extra, 0);
    const auto& listed = dynamic_cast<const CATSchema_SpecAttributeWithValue&>(*attributes[1]);
    EXPECT_EQ(listed.typeCode.extra, 1);
    // One string only: the double of the trailing block does not become part of the value.
    EXPECT_EQ(boost::any_cast<const std::vector<std::shared_ptr<std::string>>&>(listed.value).size(), 1u);
    // An attribute without a value is a plain CATSchema_SpecAttribute, so this cast has to give
    // null.
    EXPECT_EQ(dynamic_cast<const CATSchema_SpecAttributeWithValue*>(attributes[2].get()), nullptr);
    EXPECT_EQ(dynamic_cast<const CATSchema_SpecAttribute&>(*attributes[2]).typeCode.type, 9);
}

// A property count of 10^9 is refused before anything is reserved: the
// indexed container keeps what it read, the sequential one fails.
TEST(CATRM_OSMContainerReader, PropertyCountBeyondTheBytes)
{
    for (const bool indexed : {true, false}) {
        Writer writer = Writer::Small(indexed, 38);
        // The count is set on the second record, so there is one object before the damage and one
        // after it.
        writer.records[1].propertyCount = 1000000000;
        const auto bytes = writer.Write();
        CATBase_WarningCollector warnings;
        CATBase_Model model(nullptr);
        CATSchema_SpecObjectList objects;
        CATRM_OSMContainerReader reader;
        std::string error;
        try {
            reader.Read(bytes, model, objects, nullptr);
        } catch (const CATRM_InvalidSource& e) {
            error = e.what();
        }
        // All three objects exist in both kinds of container, even after the exception, so objects
        // are made before the properties that fail.
        ASSERT_EQ(objects.size(), 3u);
        EXPECT_EQ(objects[0]->properties.size(), 1u);
        // Properties behind the damaged count are not read, in the indexed container either.
        EXPECT_TRUE(objects[2]->properties.empty());
        if (indexed) {
            EXPECT_EQ(error, "");
            ASSERT_EQ(warnings.Warnings().size(), 1u);
            EXPECT_NE(warnings.Warnings()[0].find("properties of object 2 (Offset)"), std::string::npos)
                << warnings.Warnings()[0];
        } else {
            // A result of 0 from rfind with position 0 means the message starts with this text;
            // the byte number after it is left open.
            EXPECT_EQ(error.rfind("Truncated specification container at byte", 0), 0u) << error;
        }
    }
}

} // namespace
} // namespace ferrox::internal
