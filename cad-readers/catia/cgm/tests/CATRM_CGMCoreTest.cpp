/*
 * Checks the lowest layer of CGM reading against hand-written bytes: the atomic decoders, the
 * object and container headers built on them, the table of type codes, string parsing and the
 * ordering of linked objects. The vectors define the encodings, so a changed expectation means a
 * changed file format. Most cases also check how many bytes were consumed, because a value decoded
 * correctly with the wrong length would shift whatever is read after it.
 */
#include <gtest/gtest.h>

#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_CGMAtomicDecoders.h"
#include "cgm/CATRM_CGMHeaderObjects.h"
#include "cgm/CATRM_CGMObjectsGraph.h"
#include "cgm/CATRM_CGMSourceParser.h"
#include "cgm/CATRM_CGMTypesArray.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

// The value starts at zero because some encodings leave the destination untouched. When Decode
// throws, consumed keeps what the caller put there.
template <class T>
T DecodeWith(const CATRM_CGMAtomicDecoder& decoder, const Bytes& bytes, std::size_t* consumed = nullptr)
{
    CATBase_ByteReader reader(bytes);
    T value{};
    decoder.Decode(reader, value);
    if (consumed != nullptr) {
        *consumed = reader.Position();
    }
    return value;
}

// In the 32-bit form a set high bit holds the value inline: 0x85 is 5. Otherwise bits 3 to 6 say
// which of the four bytes follow, lowest first, and the others are zero: 0x20 names only the third
// byte, so 0x07 gives 0x070000. Both decoders agree on this form.
TEST(CATRM_CGMAtomicDecoder, UnsignedForms)
{
    const CATRM_CGMTrivialAtomicDecoder trivial;
    const CATRM_CGMScalableAtomicDecoder scalable;
    const struct
    {
        Bytes bytes;
        unsigned value;
    } u32[] = {
        {{0x85}, 5},
        {{0x00}, 0},
        {{0x08, 0xFF}, 255},
        {{0x18, 0x34, 0x12}, 0x1234},
        {{0x40, 0x01}, 0x01000000},
        {{0x78, 0x01, 0x02, 0x03, 0x04}, 0x04030201},
        {{0x20, 0x07}, 0x070000},
    };
    for (const auto& c : u32) {
        std::size_t consumed = 0;
        EXPECT_EQ(DecodeWith<unsigned int>(trivial, c.bytes, &consumed), c.value);
        EXPECT_EQ(consumed, c.bytes.size());
        EXPECT_EQ(DecodeWith<unsigned int>(scalable, c.bytes), c.value);
    }
    // The 64-bit form starts with twice the byte count: 0x04 announces two bytes and 0x10 eight.
    // By the same rule 0x12 would be nine, which the destination cannot hold.
    const struct
    {
        Bytes bytes;
        unsigned long long value;
    } u64[] = {
        {{0x04, 0x34, 0x12}, 0x1234},
        {{0x00}, 0},
        {{0x10, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201ull},
        {{0x01}, 0}, // no value: the destination keeps its 0
    };
    for (const auto& c : u64) {
        std::size_t consumed = 0;
        EXPECT_EQ(DecodeWith<unsigned long long>(trivial, c.bytes, &consumed), c.value);
        EXPECT_EQ(consumed, c.bytes.size());
    }
    // More than eight bytes in a 64-bit form are refused.
    EXPECT_THROW(DecodeWith<unsigned long long>(trivial, Bytes{0x12, 1, 2, 3, 4, 5, 6, 7, 8, 9}), CATRM_InvalidSource);
}

// In the scalable form bit 0 marks an inline value, bit 1 a complement, and the rest is the value
// or a byte count. 0x17 is 5 complemented, so -6; 0x0A announces two bytes, and 0x1234
// complemented is -0x1235. With no bytes and the complement bit, 0x02 gives -1.
TEST(CATRM_CGMAtomicDecoder, SignedForms)
{
    const CATRM_CGMScalableAtomicDecoder scalable;
    const CATRM_CGMTrivialAtomicDecoder trivial;
    const struct
    {
        Bytes bytes;
        long long value;
    } ints[] = {
        {{0x15}, 5},   {{0x17}, -6},           {{0x03}, -1},
        {{0x08, 0x34, 0x12}, 0x1234},          {{0x0A, 0x34, 0x12}, -0x1235},
        {{0x00}, 0},   {{0x01}, 0},            {{0x02}, -1},
        // bytes beyond the width are read and contribute nothing
        {{0x14, 0x01, 0x00, 0x00, 0x00, 0xFF}, 1},
    };
    for (const auto& c : ints) {
        std::size_t consumed = 0;
        EXPECT_EQ(DecodeWith<int>(scalable, c.bytes, &consumed), c.value);
        EXPECT_EQ(consumed, c.bytes.size());
    }
    // Four bytes with the top bit set stay positive in 64 bits, since the sign comes from the
    // complement bit alone. Nine bytes are refused here, while an int tolerates a fifth.
    EXPECT_EQ(DecodeWith<long long>(scalable, {0x10, 0x00, 0x00, 0x00, 0x80}), 0x80000000ll);
    EXPECT_EQ(DecodeWith<long long>(scalable, {0x20, 1, 2, 3, 4, 5, 6, 7, 8}), 0x0807060504030201ll);
    EXPECT_THROW(DecodeWith<long long>(scalable, {0x24, 1, 2, 3, 4, 5, 6, 7, 8, 9}), CATRM_InvalidSource);
    // Shorts have a twelve-bit form of their own: with bit 2 set, the high nibble of the first
    // byte goes above the next byte, so 0x14 0xFF is 0x1FF. Bit 3 means two full bytes, and 0x0C,
    // with both bits set, gives 0 and reads no more.
    const struct
    {
        Bytes bytes;
        short value;
    } shorts[] = {
        {{0x15}, 5}, {{0x14, 0xFF}, 0x1FF}, {{0xF4, 0xFF}, 0xFFF}, {{0x08, 0x34, 0x12}, 0x1234},
        {{0x0A, 0x34, 0x12}, -0x1235}, {{0x00}, 0}, {{0x0C}, 0},
    };
    for (const auto& c : shorts) {
        std::size_t consumed = 0;
        EXPECT_EQ(DecodeWith<short>(scalable, c.bytes, &consumed), c.value);
        EXPECT_EQ(consumed, c.bytes.size());
    }
    // The trivial decoder reads shorts and ints as plain little-endian two's complement. For a
    // signed 64-bit value it reads nothing, which is why consumed starts at 1: the 0 must have
    // been written.
    EXPECT_EQ(DecodeWith<short>(trivial, {0xFE, 0xFF}), -2);
    EXPECT_EQ(DecodeWith<int>(trivial, {0x01, 0x00, 0x00, 0x80}), -2147483647);
    std::size_t consumed = 1;
    EXPECT_EQ(DecodeWith<long long>(trivial, {0x05}, &consumed), 0);
    EXPECT_EQ(consumed, 0u);
}

// Each case announces or needs more bytes than it holds, the first having none at all; the error
// has to come before a read past the end.
TEST(CATRM_CGMAtomicDecoder, TruncatedValuesOfEveryForm)
{
    const CATRM_CGMScalableAtomicDecoder scalable;
    const CATRM_CGMTrivialAtomicDecoder trivial;
    const std::vector<std::function<void()>> cases = {
        [&] { DecodeWith<unsigned int>(scalable, {}); },
        [&] { DecodeWith<unsigned int>(scalable, {0x78, 1, 2, 3}); },
        [&] { DecodeWith<unsigned long long>(scalable, {0x04, 1}); },
        [&] { DecodeWith<int>(scalable, {0x08, 1}); },
        [&] { DecodeWith<long long>(scalable, {0x20, 1, 2, 3}); },
        [&] { DecodeWith<short>(scalable, {0x14}); },
        [&] { DecodeWith<short>(scalable, {0x08, 1}); },
        [&] { DecodeWith<short>(trivial, {1}); },
        [&] { DecodeWith<int>(trivial, {1, 2, 3}); },
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c(), CATRM_InvalidSource);
    }
}

// Either of the bits 0x2 and 0x10000 is enough for the scalable decoder; other bits, such as 0x20,
// do not matter.
TEST(CATRM_CGMAtomicDecoderFactory, PicksByFlags)
{
    for (CATRM_CGMStreamControlFlags flags : {0x2ull, 0x10000ull, 0x10002ull}) {
        EXPECT_NE(dynamic_cast<CATRM_CGMScalableAtomicDecoder*>(CATRM_CGMAtomicDecoderFactory::Create(flags).get()),
                  nullptr);
    }
    for (CATRM_CGMStreamControlFlags flags : {0x0ull, 0x1ull, 0x20ull}) {
        EXPECT_NE(dynamic_cast<CATRM_CGMTrivialAtomicDecoder*>(CATRM_CGMAtomicDecoderFactory::Create(flags).get()),
                  nullptr);
    }
}

std::shared_ptr<CATRM_CGMParserContext> Context(CATRM_CGMStreamControlFlags flags)
{
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->flags = flags;
    return context;
}

// Compact ids are signed differences from the id before, so one reader must take the headers in
// stream order: 0x15 adds 5 to the initial 0, then 0x03 adds -1 and gives 4. In the second byte
// 0x01 marks an object and 0x02 a size; the second header has no size and reports 0. Type index
// 0x0E is 14, which the table maps to 100.
TEST(CATRM_CGMHeaderObjectReader, HeaderVectors)
{
    CATRM_CGMHeaderObjectReader compact(Context(0x21));
    const Bytes first = {0x10, 0x03, 0x0E, 0x05, 0x15, 0x10, 0x01, 0x0E, 0x03};
    CATBase_ByteReader reader(first);
    auto a = compact.ReadObjectHeader(reader);
    EXPECT_EQ(a->type, 100);
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(a->id, 5u);
    auto b = compact.ReadObjectHeader(reader);
    EXPECT_EQ(b->id, 4u);
    EXPECT_EQ(b->size, 0u);
    EXPECT_TRUE(reader.AtEnd());

    // With no flags the type is stored directly, 0x012C being 300, and numbers take fixed widths.
    // Kind 0x06 joins the container bit 0x04 with the size bit 0x02, so a size of 8 precedes the
    // body length of 7.
    CATRM_CGMHeaderObjectReader full(Context(0));
    const Bytes container = {0x00, 0xAA, 0x06, 0x2C, 0x01, 0x08, 0, 0, 0, 0x07, 0, 0, 0};
    CATBase_ByteReader containerReader(container);
    auto header = full.ReadContainerHeader(containerReader);
    EXPECT_EQ(header->type, 300);
    EXPECT_EQ(header->size, 8u);
    EXPECT_EQ(header->bodyLength, 7u);
    EXPECT_TRUE(containerReader.AtEnd());

    // The container bit wins over the object bit; 0x08 skips two bytes.
    const Bytes both = {0x00, 0x00, 0x0D, 0x2C, 0x01, 0x07, 0, 0, 0, 0xEE, 0xEE};
    CATBase_ByteReader bothReader(both);
    EXPECT_EQ(full.ReadContainerHeader(bothReader)->bodyLength, 7u);
    EXPECT_TRUE(bothReader.AtEnd());
}

// Errors report where the header starts, counted from the reader's base offset, not where the
// bytes ran out. In the first case 0x17 is -6, which would take the id below zero. The helper
// returns an empty string if nothing is thrown, so that the comparison fails.
TEST(CATRM_CGMHeaderObjectReader, RefusedHeaders)
{
    const auto errorOf = [](CATRM_CGMStreamControlFlags flags, const Bytes& bytes, std::size_t at) {
        CATRM_CGMHeaderObjectReader reader(Context(flags));
        CATBase_ByteReader data(bytes.data(), bytes.size(), at);
        try {
            reader.ReadObjectHeader(data);
        } catch (const CATRM_InvalidSource& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(errorOf(0x21, {0x10, 0x01, 0x0E, 0x17}, 0), "Invalid ID");
    EXPECT_EQ(errorOf(0x21, {0x10, 0x03}, 1042), "CGM object header at 1042: truncated");
    EXPECT_EQ(errorOf(0x21, {0x10, 0x01, 0x0E, 0x08, 0x01}, 7), "CGM object header at 7: truncated");
    EXPECT_EQ(errorOf(0x21, {0x10, 0x00, 0x0E}, 0), "CGM object header at 0: flags byte 0 names no header kind");
    // An index beyond the table names type 0.
    CATRM_CGMHeaderObjectReader reader(Context(0x21));
    const Bytes beyond = {0x10, 0x01, 0xC8, 0x05};
    CATBase_ByteReader data(beyond);
    EXPECT_EQ(reader.ReadObjectHeader(data)->type, 0);
}

// Type 0 stands both for a gap inside the table, as at 58, and for an index past its end, as from
// 152 on.
TEST(CATRM_CGMTypesArray, Codes)
{
    const struct
    {
        unsigned index;
        std::int16_t type;
    } cases[] = {{0, 0}, {14, 100}, {58, 0}, {122, 1}, {151, 558}, {152, 0}, {200, 0}, {255, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CATRM_CGMTypesArray::GetType(c.index), c.type) << c.index;
    }
}

// A string is a four-byte length and its characters, so "abc" ends at position 7. A zero length
// must clear the old text, and a length of 9 with one byte left must throw.
TEST(CATRM_CGMSourceParser, Strings)
{
    const Bytes bytes = {0x03, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 9, 0, 0, 0, 'x'};
    CATBase_ByteReader reader(bytes);
    CATRM_CGMSourceParser parser(reader, Context(0));
    std::string text = "old";
    parser.Parse(text);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(reader.Position(), 7u);
    parser.Parse(text);
    EXPECT_EQ(text, "");
    EXPECT_THROW(parser.Parse(text), CATRM_InvalidSource);
}

// Linked objects come before those that link to them. Unlinked ones come out in reverse order of
// adding, as 7, 5 shows. A link may name an id added later or never added, and a repeated link
// still yields its target once.
TEST(CATRM_CGMObjectsGraph, Orders)
{
    struct Link
    {
        std::uint64_t id;
        std::vector<std::uint64_t> linked;
    };
    const struct
    {
        std::size_t count;
        std::vector<Link> links;
        std::vector<std::uint64_t> order;
    } cases[] = {
        {0, {}, {}},
        {3, {{10, {}}, {20, {10}}, {30, {20, 10}}}, {10, 20, 30}},
        {2, {{5, {}}, {7, {}}}, {7, 5}},
        {2, {{1, {2}}, {2, {}}}, {2, 1}},
        {2, {{2, {1, 1}}}, {1, 2}},
    };
    for (const auto& c : cases) {
        CATRM_CGMObjectsGraph graph(c.count);
        for (const auto& link : c.links) {
            graph.Add(link.id, link.linked);
        }
        EXPECT_EQ(graph.TopologicalOrder(), c.order);
    }
    // ADD_FAILURE is needed because a graph that returned an order here would otherwise pass
    // unnoticed.
    for (const auto& cycle : {std::vector<Link>{{1, {1}}}, std::vector<Link>{{1, {2}}, {2, {1}}}}) {
        CATRM_CGMObjectsGraph graph(2);
        for (const auto& link : cycle) {
            graph.Add(link.id, link.linked);
        }
        try {
            graph.TopologicalOrder();
            ADD_FAILURE() << "no exception";
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_STREQ(error.what(), "Links of the CGM stream form a cycle");
        }
    }
}

// Each object links to the one before it, so a sort that recursed once per link would go a million
// calls deep and could exhaust the stack.
TEST(CATRM_CGMObjectsGraph, ALongChainSortsWithoutDeepRecursion)
{
    constexpr std::uint64_t length = 1000000;
    CATRM_CGMObjectsGraph graph(length);
    graph.Add(1, {});
    for (std::uint64_t id = 2; id <= length; ++id) {
        graph.Add(id, {id - 1});
    }
    const auto order = graph.TopologicalOrder();
    ASSERT_EQ(order.size(), length);
    EXPECT_EQ(order.front(), 1u);
    EXPECT_EQ(order.back(), length);
}

} // namespace
} // namespace ferrox::internal
