/*
 * Feeds short hand-written byte sequences to the value reader and checks the value returned and,
 * where it matters, how many bytes were taken. Attribute values go through ReadOSM and property
 * values through ReadCORBA, both on the fixture's single view, so successive calls on one fixture
 * continue where the last one stopped. The final test pins the exact message and byte position of
 * each kind of bad input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/CATRM_InvalidSource.h"
#include "osm/CATRM_AnyValueReader.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "schema/CATSchema_VisualProperty.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;
using Reader = CATRM_AnyValueReader;

// Owns the input and all that points into it. Members are initialised in declaration order, so the
// bytes must stay ahead of the context and the view, which take their address.
struct Read
{
    explicit Read(Bytes input, char kind = 0, int version = 38)
        : bytes(std::move(input)), context(nullptr, objects, false, bytes.data()), view(bytes.data(), bytes.size())
    {
        context.kind = kind;
        context.version = version;
        // With any kind but the indexed one, literal strings join the string table; the reference
        // bytes in the tests below depend on that.
        context.stringReader.addLiterals = kind != CATRM_OSMReadersContext::IndexedKind;
    }
    boost::any OSM(unsigned char flags, unsigned char type, unsigned char extra = 0)
    {
        // A new reader is made per call, so what lasts between calls is held by the context and
        // the view.
        return Reader(&view, context).ReadOSM({flags, type, extra});
    }
    boost::any CORBA(unsigned char kind, std::optional<std::string_view> name = std::nullopt)
    {
        return Reader(&view, context).ReadCORBA(kind, name);
    }
    std::size_t Consumed() const { return bytes.size() - view.Remaining(); }

    Bytes bytes;
    CATSchema_SpecObjectList objects;
    CATRM_OSMReadersContext context;
    Base_ByteView view;
};

TEST(CATRM_AnyValueReader, AttributeValues)
{
    {
        // A one-byte integer is stored as its value plus 0x81: 0xD0 is 208, less 129 gives 79. The
        // same rule turns 0x81 into 0 and 0x83 into 2.
        Read r({0xD0});
        EXPECT_EQ(boost::any_cast<int>(r.OSM(0, 8)), 79);
    }
    {
        // Count 2, an integer that is not part of the result, the element 1, then an absent
        // element that is left out but still counts as one of the two.
        Read r({0x83, 0x81, 0x82, 0xFE});
        EXPECT_EQ(boost::any_cast<Reader::IntList>(r.OSM(0x20, 8)), Reader::IntList{1});
        EXPECT_EQ(r.Consumed(), 4u);
    }
    {
        // With a count of 0 the integer after the count is missing too, so 0x55 stays unread.
        Read r({0x81, 0x55});
        EXPECT_TRUE(boost::any_cast<Reader::IntList>(r.OSM(0x20, 28)).empty());
        EXPECT_EQ(r.Consumed(), 1u);
    }
    // Type 17 gives one bool with or without the list flag 0x20.
    for (const unsigned char flags : {0x00, 0x20}) {
        Read r({0x81, 0x82});
        EXPECT_FALSE(boost::any_cast<bool>(r.OSM(flags, 17)));
        EXPECT_TRUE(boost::any_cast<bool>(r.OSM(flags, 17)));
    }
    {
        Read r({0x82, 0x81, 0x81});
        EXPECT_TRUE(r.OSM(0, 9).empty());
        EXPECT_EQ(r.Consumed(), 0u);
        // 0x82 is one group in form I: it and its empty group (0x81) are
        // consumed, the third byte stays.
        EXPECT_TRUE(r.OSM(0, 9, 1).empty());
        EXPECT_EQ(r.Consumed(), 2u);
    }
    {
        // 0xFE is no value, also before a trailing block (here two groups:
        // two doubles, then two optional strings).
        Read r({0xFE, 0xE7});
        EXPECT_TRUE(r.OSM(0, 7).empty());
        EXPECT_EQ(boost::any_cast<double>(r.OSM(0, 21)), 1.0);
        EXPECT_EQ(r.Consumed(), 2u);
        // After the two doubles, 0x80 opens a four-byte little-endian integer, here -2. The
        // negative sign selects strings and the magnitude says two: one absent, then "ab", whose
        // prefix 0x03 is its length plus one.
        Read block({0xFE, 0x83, 0x83, 0xE8, 0xE9, 0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0x03, 'a', 'b'});
        EXPECT_TRUE(block.OSM(0, 7, 1).empty());
        EXPECT_EQ(block.view.Remaining(), 0u);
    }
    {
        // A literal string, then a reference to it (the table grows in
        // sequential containers), and a byte.
        Read r({0x04, 'a', 'b', 'c', 0x34, 0x5F});
        const auto abc = boost::any_cast<CATRM_OSMSharedString>(r.OSM(0, 18));
        EXPECT_EQ(*abc, "abc");
        // Compares the shared handles, not the text: the reference must give back the same string
        // object.
        EXPECT_EQ(boost::any_cast<CATRM_OSMSharedString>(r.OSM(0, 29)), abc);
        EXPECT_EQ(boost::any_cast<unsigned char>(r.OSM(0, 10)), 0x5F);
    }
}

TEST(CATRM_AnyValueReader, ListsAndLinks)
{
    double quarter = 0.25;
    // Count 3 and the unused integer, then 1.0 as the single byte 0xE7, 0xE6 with eight raw bytes
    // at offset 4, and an absent element.
    Bytes doubles = {0x84, 0x81, 0xE7, 0xE6, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE};
    std::memcpy(doubles.data() + 4, &quarter, 8);
    Read d(doubles);
    EXPECT_EQ(boost::any_cast<Reader::DoubleList>(d.OSM(0x20, 7)), (Reader::DoubleList{1.0, 0.25}));
    EXPECT_EQ(d.view.Remaining(), 0u);

    // The absent element uses up the second place, so 0x20 is not taken into the list.
    Read bytes({0x83, 0x81, 0x10, 0xFE, 0x20});
    EXPECT_EQ(boost::any_cast<Reader::ByteList>(bytes.OSM(0x20, 10)), (Reader::ByteList{0x10}));

    // A string list without its absent element; a sequential table grows.
    Read strings({0x84, 0x81, 0x03, 'a', 'b', 0xFE, 0x34});
    const auto list = boost::any_cast<Reader::StringList>(strings.OSM(0x20, 18));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[0], "ab");
    EXPECT_EQ(list[1], list[0]);

    // External links: indexed lists carry an unused integer after each element.
    for (const char kind : {'X', 'Y'}) {
        // 0xE6 plus n announces a buffer of n bytes, so this element's buffer is empty and its
        // local number is 0. The absent element at the end has no integer after it, even in the
        // indexed kind.
        Bytes input = {0x83, 0x81, 0x84, 0xE6};
        if (kind == 'X') {
            input.push_back(0x99);
        }
        input.push_back(0xFE);
        Read links(input, kind);
        const auto value = boost::any_cast<Reader::ExternalLinkList>(links.OSM(0x20, 24));
        ASSERT_EQ(value.size(), 1u);
        EXPECT_EQ(value[0]->localNumber, 0);
        EXPECT_EQ(links.view.Remaining(), 0u);
    }
    // 0xF2 announces twelve bytes; the local number 7 stands in the last four.
    Read link({0x81, 0xF2, 0, 1, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}, 'X');
    EXPECT_EQ(boost::any_cast<std::shared_ptr<CATSchema_SpecExternalLink>>(link.OSM(0, 24))->localNumber, 7);
}

TEST(CATRM_AnyValueReader, PropertyValues)
{
    // Two elements, each led by its own kind: 0x84 is kind 3 with the value 4, and 0x88 is kind 7,
    // which has no value and takes no further byte. Unlike attribute lists, no integer follows the
    // count.
    Read list({0x83, 0x84, 0x85, 0x88});
    const auto values = boost::any_cast<Reader::ValueList>(list.CORBA(12));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(boost::any_cast<int>(values[0]), 4);
    EXPECT_TRUE(values[1].empty());

    Read absent({0xFE});
    const auto text = absent.CORBA(11);
    // An absent string is a value that holds a null handle, which differs from having no value at
    // all.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(boost::any_cast<CATRM_OSMSharedString>(text), nullptr);

    // Kind 14 has data from version 27 on; before that it must leave the cursor alone.
    Read old({0x03, 'a', 'b'}, 0, 26);
    EXPECT_TRUE(old.CORBA(14).empty());
    EXPECT_EQ(old.Consumed(), 0u);
    Read current({0x03, 'a', 'b'}, 0, 27);
    EXPECT_EQ(*boost::any_cast<CATRM_OSMSharedString>(current.CORBA(14)), "ab");

    Read scalars({0x82, 0x81, 0x86, 0xE9, 0x85, 0x86});
    EXPECT_TRUE(boost::any_cast<bool>(scalars.CORBA(2)));
    EXPECT_FALSE(boost::any_cast<bool>(scalars.CORBA(2)));
    EXPECT_EQ(boost::any_cast<int>(scalars.CORBA(5)), 5);
    EXPECT_EQ(boost::any_cast<double>(scalars.CORBA(6)), -1.0);
    // Kind 0 takes no byte; otherwise the next call would see 0x86 and give 5.
    EXPECT_TRUE(scalars.CORBA(0).empty());
    EXPECT_EQ(boost::any_cast<int>(scalars.CORBA(3)), 4);
    EXPECT_EQ(boost::any_cast<int>(scalars.CORBA(4)), 5);

    Read mesh({0xED, 0x00, 0x23, 0x10, 0x20, 0x30, 0x40, 0x7F, 0xE8, 0x00, 0x00});
    const auto visual = boost::any_cast<CATSchema_VisualProperty>(mesh.CORBA(13, "VPMesh"));
    EXPECT_EQ(visual.packed, 0x7F014001u);
    EXPECT_TRUE(mesh.CORBA(13, std::nullopt).empty()); // the buffer is consumed all the same
    EXPECT_EQ(mesh.view.Remaining(), 0u);
}

TEST(CATRM_AnyValueReader, BadInputIsInvalidSource)
{
    Bytes deep;
    // Each pair opens one level, so the limit of 64 is hit after 64 pairs, at byte 128. The
    // closing 0x81 ends the innermost list, leaving depth as the sole error.
    for (int i = 0; i < 70; ++i) {
        deep.insert(deep.end(), {0x82, 0x8D}); // one element of kind 12
    }
    deep.push_back(0x81);
    // A negative count is reported where it starts, byte 0, but one that is too large for the
    // input right behind it: 0x10000000 elements with one byte left fail at byte 5, before an
    // element is read. The trailing-block case has the lowest 32-bit integer as its count, whose
    // magnitude does not fit an int.
    const struct
    {
        Bytes bytes;
        int kind; // a property kind, or -1 for an integer list, -2 for a trailing block
        const char* message;
    } cases[] = {
        {{0x80, 0xFF, 0xFF, 0xFF, 0xFF}, -1, "Negative count in specification container at byte 0"},
        {{0x80, 0x00, 0x00, 0x00, 0x10, 0x81}, -1, "Truncated specification container at byte 5"},
        {{0x80, 0xFF, 0xFF, 0xFF, 0x7F}, 12, "Truncated specification container at byte 5"},
        {{0xFE, 0x82, 0x80, 0x00, 0x00, 0x00, 0x80}, -2, "Truncated specification container at byte 7"},
        {deep, 12, "Property value lists nested deeper than 64 levels at byte 128"},
        {{0xE5, 0xFF, 0xFF, 0xFF, 0xFF}, 13, "Negative buffer size in specification container at byte 0"},
        {{}, 3, "Truncated specification container at byte 0"},
    };
    for (const auto& c : cases) {
        Read r(c.bytes);
        try {
            if (c.kind == -1) {
                r.OSM(0x20, 8);
            } else if (c.kind == -2) {
                r.OSM(0, 7, 1);
            } else {
                r.CORBA(static_cast<unsigned char>(c.kind), "VPMesh");
            }
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace ferrox::internal
