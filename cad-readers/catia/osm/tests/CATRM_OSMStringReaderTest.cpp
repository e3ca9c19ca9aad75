/*
 * Checks the string reader, which gives either a literal from the bytes or an entry of its string
 * table, and the header flags of the readers context. The table is numbered from 1; it grows
 * through Append and, when addLiterals is set, also through each non-empty literal read, so the
 * order of reads decides what a later reference means. The caller keeps the view and passes the
 * start of the bytes with each read, from which error offsets are counted. ReadText and
 * ReadOptionalText must match Read and ReadOptional in result, position and table size.
 */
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
    // A short literal's code is its length plus one: 0x04 precedes three characters and 0x01 is
    // empty. 0x00 puts a four-byte length before the text, and 0x34 is a table reference, 0x34 -
    // 0x33 = 1.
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
    // The second literal was appended as well, so a later reference to 2 would give "hello".
    EXPECT_EQ(reader.Size(), 2u);
}

TEST(CATRM_OSMStringReader, IndexedTableHoldsItsSectionOnly)
{
    CATRM_OSMStringReader reader;
    reader.Append(nullptr); // an entry written as 0xFE
    const Bytes bytes = {0x04, 'a', 'b', 'c', 0x34, 0xFE, 0x04, 'x', 'y', 'z'};
    Base_ByteView view(bytes.data(), bytes.size());
    // addLiterals is not set here, so the literal is returned without becoming entry 2.
    EXPECT_EQ(Text(reader.Read(view, bytes.data())), "abc");
    EXPECT_EQ(reader.Size(), 1u);
    EXPECT_EQ(reader.Read(view, bytes.data()), nullptr); // entry 1 is empty
    // For an optional string 0xFE alone means absent. In a plain Read the same byte starts a
    // two-byte reference.
    EXPECT_EQ(reader.ReadOptional(view, bytes.data()), nullptr);
    EXPECT_EQ(Text(reader.ReadOptional(view, bytes.data())), "xyz");
}

TEST(CATRM_OSMStringReader, BadInputIsInvalidSource)
{
    // The table has one entry, so only reference 1 is valid; 0, 2 and -1 fall outside it. A
    // literal is checked against the bytes left from its first character on: 0x05 wants four at
    // byte 1 and finds one. A length of 0xFFFFFFFF is reported as truncation at byte 5, behind the
    // length field.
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

// The text reads give what Read gives and consume the same bytes, for every
// form of string: literals (short, long, empty), references of one byte and
// escaped or two-byte ones to entries of a table of 300 (entry 2 written as
// 0xFE), references past the table, absent optional strings, and in a
// sequential container a reference to the literal just taken in.
TEST(CATRM_OSMStringReader, TextReadsAgreeWithRead)
{
    // Index codes worked out: 0xFD is 0xFD - 0x33 = 202, 0x32 0x2C 0x01 0 0 is 0x012C = 300, and
    // 0xFE 0x34 is 0 * 256 + 0x34 = 52. Reference 301 exists only once the sequential case has
    // appended "new" behind the 300 entries.
    const struct
    {
        Bytes bytes;
        bool optional;
        bool sequential;
        std::vector<std::string> expected; // per string read; "<none>" is no string
    } cases[] = {
        {{0x04, 'a', 'b', 'c'}, false, false, {"abc"}},
        {{0x00, 0x02, 0, 0, 0, 'h', 'i'}, false, false, {"hi"}},
        {{0x01}, false, false, {""}},
        {{0x34, 0xFD}, false, false, {"entry 1", "entry 202"}},
        {{0x32, 0x2C, 0x01, 0, 0, 0xFE, 0x34}, false, false, {"entry 300", "entry 52"}},
        {{0x35}, false, false, {"<none>"}},
        {{0xFE, 0x36}, true, false, {"<none>", "entry 3"}},
        {{0x32, 0x2D, 0x01, 0, 0}, false, false, {"error: String reference 301 outside the table of 300 entries"}},
        {{0x04, 'n', 'e', 'w', 0x32, 0x2D, 0x01, 0, 0}, false, true, {"new", "new"}},
        {{0x04, 'n', 'e', 'w', 0x32, 0x2D, 0x01, 0, 0},
         false,
         false,
         {"new", "error: String reference 301 outside the table of 300 entries"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // Two readers are needed because a read can append to the table. With a shared one the
        // second read of "new" would add another entry.
        CATRM_OSMStringReader byRead;
        CATRM_OSMStringReader byText;
        for (CATRM_OSMStringReader* reader : {&byRead, &byText}) {
            reader->addLiterals = c.sequential;
            for (int i = 1; i <= 300; ++i) {
                reader->Append(i == 2 ? nullptr : std::make_shared<std::string>("entry " + std::to_string(i)));
            }
        }
        Base_ByteView readView(c.bytes.data(), c.bytes.size());
        Base_ByteView textView(c.bytes.data(), c.bytes.size());
        // An expected error is the last item of its case, so nothing is read after a failure.
        for (const std::string& expected : c.expected) {
            std::string read;
            std::string text;
            try {
                read = Text(c.optional ? byRead.ReadOptional(readView, c.bytes.data())
                                       : byRead.Read(readView, c.bytes.data()));
            } catch (const CATRM_InvalidSource& error) {
                read = std::string("error: ") + error.what();
            }
            try {
                const auto got = c.optional ? byText.ReadOptionalText(textView, c.bytes.data())
                                            : byText.ReadText(textView, c.bytes.data());
                text = got ? std::string(*got) : std::string("<none>");
            } catch (const CATRM_InvalidSource& error) {
                text = std::string("error: ") + error.what();
            }
            EXPECT_EQ(read, expected);
            EXPECT_EQ(text, expected);
            // This holds after a failed read too: both ways must stop at the same byte.
            EXPECT_EQ(textView.cursor, readView.cursor);
            EXPECT_EQ(byText.Size(), byRead.Size());
        }
    }
}

TEST(CATRM_OSMReadersContext, FormatFlags)
{
    // The spelling of a name matters: "Nothing" sets 0x0002, while the long header with "NOTHING"
    // leaves that bit clear. Flags of several names are combined; 0x0750 contains the 0x0300 of
    // the first case.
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
        // The one context is used for all headers, so each call has to replace the earlier flags:
        // "plain" must give 0 straight after 0x0300.
        context.ParseFormatFlags(c.header);
        EXPECT_EQ(context.formatFlags, c.flags) << c.header;
    }
}

} // namespace
} // namespace ferrox::internal
