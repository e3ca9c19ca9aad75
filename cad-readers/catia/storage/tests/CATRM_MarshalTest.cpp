/*
 * Tests the two layers that read marshalled values: the atomic parsers, which fix the byte order
 * of plain numbers, and the buffer parser, which adds tags and lengths on top. The factory links
 * them by choosing an atomic parser from a code byte. The last test cuts one byte from each kind
 * of read to show that the end of the data is checked.
 */
#include <gtest/gtest.h>

#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_MarshalBufferParser.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(CATRM_MarshalAtomicParserFactory, ByteOrderCodes)
{
    const struct
    {
        unsigned char code;
        int kind; // 0 none, 1 little-endian, 2 big-endian
    } cases[] = {{0x00, 1}, {0x49, 1}, {0x4F, 1}, {0x50, 0}, {0x54, 2}, {0x55, 0}, {0xFF, 0}};
    for (const auto& c : cases) {
        const auto parser = CATRM_MarshalAtomicParserFactory::Create(c.code);
        // Any parser that is not the little-endian one counts as big-endian here.
        const int kind = parser == nullptr                                                     ? 0
                         : dynamic_cast<const CATRM_MarshalLEAtomicParser*>(parser.get()) ? 1
                                                                                           : 2;
        EXPECT_EQ(kind, c.kind) << int(c.code);
    }
}

TEST(CATRM_MarshalAtomicParser, ByteOrders)
{
    const Bytes bytes = {0x00, 0x00, 0x01, 0x02};
    int big = 0;
    int little = 0;
    // Each parse moves its reader, so the two byte orders need separate readers over the same
    // bytes.
    CATBase_ByteReader a(bytes);
    CATBase_ByteReader b(bytes);
    CATRM_MarshalBEAtomicParser().Parse(a, big);
    CATRM_MarshalLEAtomicParser().Parse(b, little);
    EXPECT_EQ(big, 258);
    EXPECT_EQ(little, 0x02010000);
    // Low byte first this is 0xFFFE, which must come out as a negative short.
    const Bytes minus = {0xFE, 0xFF};
    CATBase_ByteReader c(minus);
    short value = 0;
    CATRM_MarshalLEAtomicParser().Parse(c, value);
    EXPECT_EQ(value, -2);
}

TEST(CATRM_MarshalBufferParser, TaggedValues)
{
    // In order: a text of 4 bytes, an empty byte buffer, a lone tag, and a byte value of length 3.
    // The last two bytes are not read.
    const Bytes bytes = {0x12, 0x04, 'a', 'b', 'c', 0x00, 0x0A, 0x00, 0x07, 0x05, 0x03, 0x09, 0x08, 0x07, 0x01, 0x00};
    CATBase_ByteReader reader(bytes);
    CATRM_MarshalBufferParser parser(reader, CATRM_MarshalAtomicParserFactory::Create('M'));
    const std::string text = parser.UnmarshalCharBuffer();
    // The length counts the NUL, and the text keeps it.
    EXPECT_EQ(text, std::string("abc\0", 4));
    EXPECT_TRUE(parser.UnmarshalByteBuffer().empty());
    // 2 + 4 bytes for the text and 2 for the empty buffer.
    EXPECT_EQ(reader.Position(), 8u);
    parser.SkipTag(5); // the tag 0x07 is not compared
    EXPECT_EQ(reader.Position(), 9u);
    unsigned char first = 1;
    parser.Unmarshal(first);
    // Of the three bytes 9, 8 and 7 the first is the value.
    EXPECT_EQ(first, 0x09);
    // Starts at 1 so that the check shows a length of 0 really writes a zero.
    unsigned char none = 1;
    const Bytes empty = {0x05, 0x00};
    CATBase_ByteReader emptyReader(empty);
    CATRM_MarshalBufferParser(emptyReader, CATRM_MarshalAtomicParserFactory::Create('M')).Unmarshal(none);
    EXPECT_EQ(none, 0);
}

TEST(CATRM_MarshalBufferParser, EveryReadCutOneByteShortIsRefused)
{
    const auto parser = CATRM_MarshalAtomicParserFactory::Create('M');
    using Read = void (*)(CATRM_MarshalBufferParser&);
    // The lambdas capture nothing, so they convert to the plain function pointer Read.
    const struct
    {
        Bytes whole;
        Read read;
    } cases[] = {
        {{0x03, 1, 2, 3, 4}, [](CATRM_MarshalBufferParser& p) { int v; p.Unmarshal(v); }},
        {{0x02, 1, 2}, [](CATRM_MarshalBufferParser& p) { short v; p.Unmarshal(v); }},
        {{0x12, 2, 'a', 'b'}, [](CATRM_MarshalBufferParser& p) { p.UnmarshalCharBuffer(); }},
        {{0x12, 2, 'a', 'b'}, [](CATRM_MarshalBufferParser& p) { p.UnmarshalByteBuffer(); }},
        {{0x12, 1, 'a'}, [](CATRM_MarshalBufferParser& p) { unsigned char v; p.Unmarshal(v); }},
        {{0x12}, [](CATRM_MarshalBufferParser& p) { p.SkipTag(0x12); }},
    };
    for (const auto& c : cases) {
        CATBase_ByteReader whole(c.whole);
        CATRM_MarshalBufferParser complete(whole, parser);
        EXPECT_NO_THROW(c.read(complete));
        // The whole input must be used up; otherwise dropping its last byte would not shorten the
        // value being read.
        EXPECT_TRUE(whole.AtEnd());
        // For the lone tag this leaves no bytes, so SkipTag is tried on empty data.
        CATBase_ByteReader cut(c.whole.data(), c.whole.size() - 1);
        CATRM_MarshalBufferParser shortened(cut, parser);
        try {
            c.read(shortened);
            ADD_FAILURE() << "no exception";
        } catch (const CATRM_InvalidSource& error) {
            // Just the start of the message is compared, since the byte offset after it differs
            // between cases.
            EXPECT_EQ(std::string(error.what()).rfind("Truncated marshalled data at byte ", 0), 0u) << error.what();
        }
    }
}

} // namespace
} // namespace ferrox::internal
