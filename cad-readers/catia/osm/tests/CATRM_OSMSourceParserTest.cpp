/*
 * Checks how the parser turns a code byte, with whatever bytes that code asks for, into integers,
 * string indices, buffer sizes, doubles and byte buffers. The parser works through a pointer to a
 * Base_ByteView and moves that view's cursor, so the tests judge a decode by its value and by
 * where the offset or the cursor ends. The integer and double cases carry one extra byte, which
 * shows a read that goes too far. The failure cases end too early or give a negative size, and the
 * whole message of CATRM_InvalidSource is compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/CATRM_InvalidSource.h"
#include "osm/CATRM_OSMSourceParser.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

enum class Form { I, S, B };

struct IntCase
{
    Form form;
    Bytes bytes;
    int value;
};

// Lets one table drive three decoders. Reading works on a const parser because the position
// belongs to the view, not to the parser.
int DecodeInt(Form form, const CATRM_OSMSourceParser& parser)
{
    switch (form) {
    case Form::I:
        return parser.DecodePositiveI32();
    case Form::S:
        return parser.DecodeStringIndex();
    case Form::B:
        return parser.DecodeBufferSize();
    }
    // Reached only when form holds none of the enumerators.
    return 0;
}

TEST(CATRM_OSMSourceParser, IntegerForms)
{
    const IntCase cases[] = {
        {Form::I, {0x81}, 0},
        {Form::I, {0xD0}, 79},
        {Form::I, {0xD1, 0x00}, 0},
        {Form::I, {0xD1, 0x50}, 80},
        {Form::I, {0xFF, 0xFF}, 12031},
        {Form::I, {0x00, 0x00}, 12032},
        {Form::I, {0x7F, 0xFF}, 44799},
        {Form::I, {0x80, 0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {Form::I, {0x80, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {Form::S, {0x33}, 0},
        {Form::S, {0xFD}, 202},
        {Form::S, {0xFE, 0x00}, 0},
        {Form::S, {0xFF, 0x10}, 272},
        {Form::S, {0x00, 0x00}, 512},
        {Form::S, {0x31, 0xFF}, 13311},
        {Form::S, {0x32, 0x01, 0x00, 0x00, 0x00}, 1},
        {Form::B, {0xE6}, 0},
        {Form::B, {0xFC}, 22},
        {Form::B, {0xFD, 0x00}, 0},
        {Form::B, {0xFF, 0x01}, 513},
        {Form::B, {0x00, 0x00}, 768},
        {Form::B, {0xE4, 0xFF}, 59391},
        {Form::B, {0xE5, 0x00, 0x01, 0x00, 0x00}, 256},
    };
    for (const IntCase& c : cases) {
        Bytes bytes = c.bytes;
        bytes.push_back(0x5A); // a byte after the value, which stays unread
        Base_ByteView view(bytes.data(), bytes.size());
        const CATRM_OSMSourceParser parser(&view);
        EXPECT_EQ(DecodeInt(c.form, parser), c.value) << "form " << static_cast<int>(c.form);
        // Without an origin argument the offset counts from the start of the view, so it equals
        // the encoded length.
        EXPECT_EQ(parser.Offset(), c.bytes.size());
        if (c.form == Form::I) {
            Base_ByteView again(bytes.data(), bytes.size());
            // No case expects -7, so a Decode that stored nothing would be noticed.
            int value = -7;
            CATRM_OSMSourceParser(&again).Decode(value);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(CATRM_OSMSourceParser, DoubleForm)
{
    double two5 = 2.5;
    Bytes e6 = {0xE6, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(e6.data() + 1, &two5, 8); // the test hosts are little-endian
    const struct
    {
        Bytes bytes;
        double value;
        // One byte for a lone code, nine for 0xE6 and the eight raw bytes of the double.
        std::size_t consumed;
    } cases[] = {
        {{0xE8}, 0.0, 1}, {{0xE7}, 1.0, 1}, {{0xE9}, -1.0, 1}, {e6, 2.5, 9}, {{0x10}, 42.0, 1},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.bytes;
        bytes.push_back(0x00);
        Base_ByteView view(bytes.data(), bytes.size());
        const CATRM_OSMSourceParser parser(&view);
        double value = 42.0; // an unknown code leaves it so
        parser.Decode(value);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(parser.Offset(), c.consumed);
    }
}

TEST(CATRM_OSMSourceParser, ByteBuffer)
{
    // 0xE9 is a form B size: 0xE9 - 0xE6 = 3, which leaves the last byte unread.
    const Bytes bytes = {0xE9, 0x01, 0x02, 0x03, 0x04};
    Base_ByteView view(bytes.data(), bytes.size());
    const CATRM_OSMSourceParser parser(&view);
    const auto buffer = parser.ParseByteBuffer();
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(*view.cursor, 0x04);

    const Bytes empty = {0xE6, 0x77};
    Base_ByteView emptyView(empty.data(), empty.size());
    EXPECT_TRUE(CATRM_OSMSourceParser(&emptyView).ParseByteBuffer().empty());
    // The temporary parser is gone by now, but the view still holds the position, one byte on.
    EXPECT_EQ(*emptyView.cursor, 0x77);
}

// Every read stops at the view's end; the offsets count from the origin.
TEST(CATRM_OSMSourceParser, BadInputIsInvalidSource)
{
    // The byte in a message is where the failed read began, not where the input ended: 0x80 with
    // two bytes after it reports byte 3, the start of the four-byte read. For a buffer, 0x00 0x10
    // asks for 768 + 16 = 784 bytes at byte 4, where one is left. Negative sizes are reported at
    // their size code, byte 2.
    const struct
    {
        Bytes bytes;
        int what; // 0 form I, 1 form S, 2 form B, 3 double, 4 buffer
        const char* message;
    } cases[] = {
        {{}, 0, "Truncated specification container at byte 2"},
        {{0xD1}, 0, "Truncated specification container at byte 3"},
        {{0x80, 0x01, 0x02}, 0, "Truncated specification container at byte 3"},
        {{0x00}, 1, "Truncated specification container at byte 3"},
        {{0xE5, 0x01}, 2, "Truncated specification container at byte 3"},
        {{0xE6, 0x00, 0x00}, 3, "Truncated specification container at byte 3"},
        {{0xEA, 0x01}, 4, "Truncated specification container at byte 3"},
        {{0x00, 0x10, 0x01}, 4, "Truncated specification container at byte 4"},
        {{0xE5, 0xFF, 0xFF, 0xFF, 0xFF}, 4, "Negative buffer size in specification container at byte 2"},
        {{0xE5, 0x00, 0x00, 0x00, 0x80}, 4, "Negative buffer size in specification container at byte 2"},
    };
    for (const auto& c : cases) {
        // Two bytes before the view's cursor, so that offsets count from the origin.
        Bytes bytes = {0xAA, 0xBB};
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        Base_ByteView view(bytes.data() + 2, bytes.data() + bytes.size());
        const CATRM_OSMSourceParser parser(&view, bytes.data());
        try {
            double d = 0.0;
            switch (c.what) {
            case 0:
                parser.DecodePositiveI32();
                break;
            case 1:
                parser.DecodeStringIndex();
                break;
            case 2:
                parser.DecodeBufferSize();
                break;
            case 3:
                parser.Decode(d);
                break;
            default:
                parser.ParseByteBuffer();
                break;
            }
            // Runs only if the decoder returned normally. An exception of another type is not
            // caught here and fails the test through the framework.
            ADD_FAILURE() << "no error for case " << c.message;
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace ferrox::internal
