#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CATRM_InvalidSource.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "osm/CATRM_OSMStringReader.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

std::string Text(const CATRM_OSMSharedString& s)
{
    return s ? std::string(s->begin(), s->end()) : std::string("<none>");
}

TEST(CATRM_OSMStringReader, SequentialTableGrowsFromLiterals)
{
    CATRM_OSMStringReader reader;
    reader.addLiterals = true;
    const Bytes bytes = {0x04, 'a', 'b', 'c', 0x01, 0x00, 0, 0, 0, 0, 0x34, 0x00, 0x05, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    Base_ByteView view(bytes.data(), bytes.size());
    const auto abc = reader.Read(view, bytes.data());
    EXPECT_EQ(Text(abc), "abc");
    EXPECT_EQ(reader.Size(), 1u);
    // Both empty forms give the one shared empty string and append nothing.
    EXPECT_EQ(reader.Read(view, bytes.data()), reader.emptyString);
    EXPECT_EQ(reader.Read(view, bytes.data()), reader.emptyString);
    EXPECT_EQ(reader.Size(), 1u);
    EXPECT_EQ(reader.Read(view, bytes.data()), abc); // reference to entry 1: the same string
    EXPECT_EQ(Text(reader.Read(view, bytes.data())), "hello");
    EXPECT_EQ(view.Remaining(), 0u);
    EXPECT_EQ(reader.Size(), 2u);
}

TEST(CATRM_OSMStringReader, IndexedTableHoldsItsSectionOnly)
{
    CATRM_OSMStringReader reader;
    reader.Append(nullptr); // an entry written as 0xFE
    const Bytes bytes = {0x04, 'a', 'b', 'c', 0x34, 0xFE, 0x04, 'x', 'y', 'z'};
    Base_ByteView view(bytes.data(), bytes.size());
    EXPECT_EQ(Text(reader.Read(view, bytes.data())), "abc");
    EXPECT_EQ(reader.Size(), 1u);
    EXPECT_EQ(reader.Read(view, bytes.data()), nullptr); // entry 1 is empty
    EXPECT_EQ(reader.ReadOptional(view, bytes.data()), nullptr);
    EXPECT_EQ(Text(reader.ReadOptional(view, bytes.data())), "xyz");
}

TEST(CATRM_OSMStringReader, BadInputIsInvalidSource)
{
    const struct
    {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {{0x33}, "String reference 0 outside the table of 1 entries"},
        {{0x35}, "String reference 2 outside the table of 1 entries"},
        {{0x32, 0xFF, 0xFF, 0xFF, 0xFF}, "String reference -1 outside the table of 1 entries"},
        {{0x05, 'a'}, "Truncated specification container at byte 1"},
        {{0x00, 0x01, 0x00}, "Truncated specification container at byte 1"},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "Truncated specification container at byte 5"},
        {{}, "Truncated specification container at byte 0"},
    };
    for (const auto& c : cases) {
        CATRM_OSMStringReader reader;
        reader.Append(reader.emptyString);
        Base_ByteView view(c.bytes.data(), c.bytes.size());
        try {
            reader.Read(view, c.bytes.data());
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(CATRM_OSMReadersContext, FormatFlags)
{
    const struct
    {
        const char* header;
        unsigned flags;
    } cases[] = {
        {"StreamBlock-SafeEarlyBlock", 0x0300},
        {"plain", 0},
        {"NOTHING-CNEXTINFOS-UpdateVersion-StreamBlock-SafeEarlyBlock-StrongEarly", 0x0750},
        {"Nothing", 0x0002},
    };
    const CATSchema_SpecObjectList objects;
    CATRM_OSMReadersContext context(nullptr, objects, true, nullptr);
    EXPECT_EQ(context.kind, 0);
    EXPECT_EQ(context.version, 0);
    EXPECT_FALSE(context.stringReader.addLiterals);
    EXPECT_TRUE(context.useWhiteList);
    for (const auto& c : cases) {
        context.ParseFormatFlags(c.header);
        EXPECT_EQ(context.formatFlags, c.flags) << c.header;
    }
}

} // namespace
} // namespace ferrox::internal
