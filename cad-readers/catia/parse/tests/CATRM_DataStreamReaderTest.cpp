/*
 * Feeds written streams to the data-stream reader and checks the blocks, the kept records, the
 * warnings and the exact error texts. Offsets in the errors count from the stream's start: the
 * first block header takes bytes 0 to 15, its first record starts at 16 and that record's data at
 * 24.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "parse/CATRM_DataStreamReader.h"
#include "testsupport/CATTest_FileWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_FileWriter;
using Record = CATTest_FileWriter::Record;

// Gives the error text, or an empty string when the stream reads without error. Other exception
// types are not caught and fail the test.
std::string StreamError(const std::vector<unsigned char>& stream)
{
    try {
        CATRM_DataStreamReader::Read(stream);
    } catch (const CATRM_InvalidSource& error) {
        return error.what();
    }
    return "";
}

TEST(CATRM_DataStreamReader, BlocksAndRecords)
{
    EXPECT_TRUE(CATRM_DataStreamReader::Read({}).empty());
    CATBase_WarningCollector warnings;
    // Container records are views into the stream, which stays alive.
    const auto stream = CATTest_FileWriter::ProductDataStream();
    const auto blocks = CATRM_DataStreamReader::Read(stream);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].key, 2u);
    // Type 108 appears in the type list but not among the records, so three types go with two
    // records, and record 0 is the one of type 8321.
    EXPECT_EQ(blocks[0].recordTypes, (std::vector<std::int16_t>{108, 8321, 247}));
    ASSERT_EQ(blocks[0].records.size(), 2u);
    const auto* type = dynamic_cast<const CATDBSchema_EntityType*>(blocks[0].records[0].get());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->first, "CATProdCont");
    EXPECT_EQ(type->second, "CATFeatCont");
    const auto* container = dynamic_cast<const CATDBSchema_ObjectSpecsModellerContainer*>(blocks[1].records[0].get());
    ASSERT_NE(container, nullptr);
    // The container, padded to whole 8-byte units.
    const auto written = CATTest_FileWriter::SpecificationContainer();
    // Rounds up to a multiple of 8: 13 bytes would give 20 / 8 * 8 = 16.
    ASSERT_EQ(container->data.size(), (written.size() + 7) / 8 * 8);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), container->data.begin()));
    EXPECT_EQ(container->data[0], 'O');
    EXPECT_TRUE(warnings.Warnings().empty());

    std::vector<unsigned char> unread;
    // Type 5 occurs twice but is named once. The block without records still counts as a block.
    CATTest_FileWriter::Block(unread, 9, {{5, {1}}, {5, {2}}, {77, {}}});
    CATTest_FileWriter::Block(unread, 10, {});
    CATBase_WarningCollector named;
    const auto skipped = CATRM_DataStreamReader::Read(unread);
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_TRUE(skipped[0].records.empty());
    EXPECT_EQ(named.Warnings(), (std::vector<std::string>{"Data stream: records of type 5 skipped",
                                                          "Data stream: records of type 77 skipped"}));
}

TEST(CATRM_DataStreamReader, MalformedRecords)
{
    const auto block = [](const std::vector<Record>& records) {
        std::vector<unsigned char> stream;
        CATTest_FileWriter::Block(stream, 1, records);
        return stream;
    };
    std::vector<unsigned char> cutHeader = block({{247, std::vector<unsigned char>(16)}});
    // Ten bytes are fewer than the 16 of a block header, so the error is at 0.
    cutHeader.resize(10);
    // Eight letters fill a whole unit, so no padding byte can serve as the terminating NUL.
    std::vector<unsigned char> noNul = block({{8321, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}}});
    // Three UUID bytes are padded to one unit, hence "holds 8 bytes". The records with a third
    // value of 0 read without error, while -1 and 100 reach the stream as lengths.
    const struct
    {
        std::vector<unsigned char> stream;
        const char* error;
    } cases[] = {
        {block({{247, {1, 2, 3}}}), "entity UUID record at 16: holds 8 bytes"},
        {block({{108, {}, 0}, {108, {}, 0}}), ""},
        {block({{108, {1}, -1}}), "data-stream record at 16: length -1 below one unit"},
        {block({{108, {1}, 100}}), "data-stream record at 16: length 100 runs past the stream's end"},
        {cutHeader, "data-stream block header at 0: truncated"},
        {noNul, "entity-type record string at 24: truncated"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamError(c.stream), c.error);
    }
    // A length of 0.
    std::vector<unsigned char> zero = block({{108, {1}}});
    // Since a third value of 0 does not write a zero length, the byte is patched: 16 for the block
    // header, 4 for the length's place in the record. The length was 2 units, so clearing its low
    // byte makes it 0.
    zero[16 + 4] = 0;
    EXPECT_EQ(StreamError(zero), "data-stream record at 16: length 0 below one unit");
    // Two container records: both kept, in order.
    const auto two = CATRM_DataStreamReader::Read(block({{16380, {'O', 'S', 'M', 'X'}}, {16380, {'O', 'S', 'M'}}}));
    // The reader keeps both containers; choosing the first is left to the product parser.
    EXPECT_EQ(two[0].records.size(), 2u);
}

} // namespace
} // namespace ferrox::internal
