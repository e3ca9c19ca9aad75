/*
 * Tests how stream bytes are gathered from the chunks of a file, how windows of a file are mapped,
 * and how big-endian fields and strings are parsed. The gathering and container tests share one
 * 600-byte image with known letters at bytes 0 and 512, so the expected texts and the limit for
 * chunks follow from it. Tests of refused input also compare the error text where it must name the
 * stream or the file.
 */
#include <gtest/gtest.h>

#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_FileStructureParser.h"
#include "storage/CATRM_StgStorage.h"
#include "storage/CATRM_StgStream.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

// The rest is zero, so a chunk read from the wrong place yields NUL bytes instead of letters.
Bytes FileWithWXYZAt512()
{
    Bytes file(600, 0);
    file[0] = 'A';
    file[1] = 'B';
    file[512] = 'W';
    file[513] = 'X';
    file[514] = 'Y';
    file[515] = 'Z';
    return file;
}

TEST(CATRM_FileHelper, GathersChunksInListOrder)
{
    const Bytes file = FileWithWXYZAt512();
    // The first case lists the later chunk first, so the result must follow the list and not the
    // file. Chunks of length 0 add nothing, and {599, 1} ends exactly at byte 600, which is still
    // allowed.
    const struct
    {
        CATRM_StgObjectDataInfo info;
        std::string expected;
    } cases[] = {
        {{{{512, 4}, {0, 2}}}, "WXYZAB"},
        {{}, ""},
        {{{{512, 0}, {0, 0}}}, ""},
        {{{{599, 1}}}, std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        const Bytes data = CATRM_FileHelper::GetStgObjectData(file, c.info);
        EXPECT_EQ(std::string(data.begin(), data.end()), c.expected);
    }
}

TEST(CATRM_FileHelper, RefusesChunksBeyondTheFile)
{
    const Bytes file = FileWithWXYZAt512();
    // 598 + 3 = 601, one byte past the end.
    const CATRM_StgObjectDataInfo pastTheEnd{{{598, 3}}};
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like a place inside the file;
    // the sum needs a wider type.
    const CATRM_StgObjectDataInfo wrapping{{{0xFFFFFFF0u, 0x20}}};
    // Each chunk fits the file by itself, but together they ask for 800 bytes of a 600-byte file.
    const CATRM_StgObjectDataInfo tooLarge{{{0, 400}, {0, 400}}};
    for (const auto* info : {&pastTheEnd, &wrapping, &tooLarge}) {
        try {
            CATRM_FileHelper::GetStgObjectData(file, *info, "stream Cont_CGMGeom");
            FAIL() << "no exception";
        } catch (const CATRM_InvalidSource& error) {
            // The label given by the caller must appear in the message, so that a user can tell
            // which stream is damaged.
            EXPECT_NE(std::string(error.what()).find("stream Cont_CGMGeom"), std::string::npos) << error.what();
        }
    }
}

TEST(CATRM_FileHelper, MappingWindowStartsAtTheAlignment)
{
    // A mapping must start on a multiple of the alignment: 5000 is rounded down to 4096, the
    // wanted bytes begin 904 into the view, and the length grows to 904 + 10 = 914.
    const auto window = CATRM_FileHelper::MappingWindow(5000, 10, 4096);
    EXPECT_EQ(window.mapOffset, 4096u);
    EXPECT_EQ(window.mapLength, 914u);
    EXPECT_EQ(window.viewOffset, 904u);
}

TEST(CATRM_FileHelper, MapsAWindowAndRefusesWhatIsNotThere)
{
    Bytes content(6000);
    // Neighbouring bytes differ, so a shifted view shows up. Byte 5000 holds 184, while a view
    // wrongly begun at 4096 would show 0.
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<unsigned char>(i * 7);
    }
    const test::CATTest_TempFile file(content, "window.bin");
    const ferrox::Base_UTF16String path(file.Path());
    const CATRM_MappedFile mapped = CATRM_FileHelper::Map(path, 5000, 10);
    ASSERT_EQ(mapped.Bytes().size(), 10u);
    EXPECT_EQ(mapped.Bytes()[0], content[5000]);
    EXPECT_EQ(mapped.Bytes()[9], content[5009]);
    EXPECT_EQ(CATRM_FileHelper::Map(path).Bytes().size(), 6000u);
    // 5995 + 10 = 6005, past the 6000 bytes of the file.
    EXPECT_THROW(CATRM_FileHelper::Map(path, 5995, 10), CATRM_InvalidSource);

    const test::CATTest_TempFile empty({}, "empty.CATPart");
    try {
        CATRM_FileHelper::Map(ferrox::Base_UTF16String(empty.Path()));
        FAIL() << "no exception";
    } catch (const CATRM_InvalidSource& error) {
        // Finding the text at position 0 makes this a prefix test; the reason after the colon is
        // left open.
        EXPECT_EQ(std::string(error.what()).rfind("Cannot map file " + empty.Path() + ": ", 0), 0u) << error.what();
    }
    EXPECT_THROW(CATRM_FileHelper::Map(ferrox::Base_UTF16String(file.Path() + ".missing")), CATRM_InvalidSource);
}

TEST(CATRM_FileHelper, ContainerDataIsTheStreamContPlusTheStorageName)
{
    const Bytes content = FileWithWXYZAt512();
    const test::CATTest_TempFile file(content, "c.CATPart");
    CATRM_StgStorage storage("CATPrtCont");
    // Comes first among the children, so the lookup has to go by name and not take the first
    // stream.
    storage.AddChild(std::make_unique<CATRM_StgStream>("Other", CATRM_StgObjectDataInfo{{{0, 2}}}));
    storage.AddChild(std::make_unique<CATRM_StgStream>("Cont_CATPrtCont", CATRM_StgObjectDataInfo{{{512, 4}}}));
    const Bytes data = CATRM_FileHelper::GetContainerData(ferrox::Base_UTF16String(file.Path()), storage);
    EXPECT_EQ(std::string(data.begin(), data.end()), "WXYZ");

    CATRM_StgStorage bare("CATPrtCont");
    // The child has the right name but is a storage, so it must not be taken for the container
    // stream.
    bare.AddChild(std::make_unique<CATRM_StgStorage>("Cont_CATPrtCont"));
    try {
        CATRM_FileHelper::GetContainerData(ferrox::Base_UTF16String(file.Path()), bare);
        FAIL() << "no exception";
    } catch (const CATRM_InvalidSource& error) {
        EXPECT_STREQ(error.what(), "Missing container stream Cont_CATPrtCont in storage CATPrtCont");
    }
    // A container whose chunks reach past the file is named.
    CATRM_StgStorage far("F");
    // 590 + 20 = 610, the byte named in the expected message.
    far.AddChild(std::make_unique<CATRM_StgStream>("Cont_F", CATRM_StgObjectDataInfo{{{590, 20}}}));
    try {
        CATRM_FileHelper::GetContainerData(ferrox::Base_UTF16String(file.Path()), far);
        FAIL() << "no exception";
    } catch (const CATRM_InvalidSource& error) {
        EXPECT_STREQ(error.what(), "stream Cont_F: chunks reach byte 610, past the file's end at 600");
    }
    // A stream of no bytes maps nothing, and a mapping of nothing fails.
    CATRM_StgStorage empty("E");
    empty.AddChild(std::make_unique<CATRM_StgStream>("Cont_E", CATRM_StgObjectDataInfo{}));
    EXPECT_THROW(CATRM_FileHelper::GetContainerData(ferrox::Base_UTF16String(file.Path()), empty),
                 CATRM_InvalidSource);
}

TEST(CATRM_FileStructureParser, BigEndianFieldsAndStrings)
{
    const Bytes bytes = {0x00, 0x00, 0x01, 0x02, 0x12, 0x34, 'a', 'b', 'c', 0, 'd'};
    CATBase_ByteReader reader(bytes);
    CATRM_FileStructureParser parser(reader);
    std::uint32_t word = 0;
    std::uint16_t half = 0;
    // Parse both stores the value and returns it, so both are checked: 0x0102 is 258.
    EXPECT_EQ(parser.Parse(word), 258u);
    EXPECT_EQ(word, 258u);
    EXPECT_EQ(parser.Parse(half), 0x1234);
    EXPECT_EQ(parser.ParseNTString(), "abc");
    // The terminating NUL is consumed but not returned, which leaves the reader on the next field.
    EXPECT_EQ(*reader.Cursor(), 'd');
    EXPECT_EQ(parser.ParseString(1), "d");
    // The reader is at its end, so even one more byte must be refused.
    EXPECT_THROW(parser.ParseString(1), CATRM_InvalidSource);
}

TEST(CATRM_FileStructureParser, WideStrings)
{
    // The four-byte count is in bytes, not units, and includes the closing zero unit: 8 covers A,
    // B, C and the zero, so 4 + 8 = 12 bytes are consumed. In the second case the unit 5 before
    // the text is dropped. The third is U+0420, which takes two bytes in UTF-8.
    const struct
    {
        Bytes bytes;
        std::string text;
        std::size_t consumed;
    } cases[] = {
        {{0, 0, 0, 8, 0, 'A', 0, 'B', 0, 'C', 0, 0}, "ABC", 12},
        {{0, 0, 0, 10, 0, 5, 0, 'A', 0, 'B', 0, 'C', 0, 0}, "ABC", 14},
        {{0, 0, 0, 4, 0x04, 0x20, 0, 0}, "\xD0\xA0", 8},
    };
    for (const auto& c : cases) {
        CATBase_ByteReader reader(c.bytes);
        CATRM_FileStructureParser parser(reader);
        EXPECT_EQ(parser.ParseWideString(), c.text);
        EXPECT_EQ(reader.Position(), c.consumed);
    }
    // The fourth entry announces 8 bytes but holds 4.
    const Bytes refused[] = {
        {0, 0, 0, 0, 0, 'A'},            // length 0
        {0, 0, 0, 1, 0, 'A'},            // length 1
        {0, 0, 0, 2, 0, 0},              // the prefix takes the only unit
        {0, 0, 0, 8, 0, 'A', 0, 'B'},    // ends before its units
        {0, 0, 0},                       // ends in the count
    };
    for (const auto& bytes : refused) {
        CATBase_ByteReader reader(bytes);
        CATRM_FileStructureParser parser(reader);
        EXPECT_THROW(parser.ParseWideString(), CATRM_InvalidSource);
    }
}

} // namespace
} // namespace ferrox::internal
