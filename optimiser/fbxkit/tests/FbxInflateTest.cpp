// The array inflation of binary FBX: its checksum equals zlib's at every
// length and byte pattern (the block and lane boundaries and the largest
// sums), and damaged streams are refused while good ones inflate exactly.
#include "fbxkit/FbxInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace fbxkit {
namespace {

// Compares with zlib over sizes where a checksum that delays its modulo can go wrong. 5552 is the
// longest run of 0xff whose sums stay within 32 bits from the largest start: 255 * 5552 * 5553 / 2
// + 5553 * 65520 = 4294690200. One byte more would overflow.
TEST(FbxInflate, ChecksumEqualsZlibs) {
    std::vector<std::uint8_t> ones(300000, 0xff), pattern(300000);
    // Keeps bits 13 to 20 of the product, which lie in its low 32 bits, so the pattern is the same
    // for any width of size_t.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = std::uint8_t((i * 2654435761u) >> 13);
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 5552, 65536, 4096 * 16 - 1, 4096 * 16, 4096 * 16 + 1,
                                   2 * 4096 * 16 + 7, 300000};
    for (const auto* bytes : {&ones, &pattern})
        for (std::size_t length : lengths)
            for (std::uint32_t start : {1u, 0xfff0fff0u}) {
                SCOPED_TRACE(testing::Message() << "length " << length << " from " << start
                                                << (bytes == &ones ? " of 0xff" : " of a pattern"));
                const std::uint32_t expected = std::uint32_t(adler32(start, bytes->data(), uInt(length)));
                EXPECT_EQ(adler32Of(start, bytes->data(), length), expected);
            }
}

TEST(FbxInflate, InflatesExactlyAndRefusesDamage) {
    std::vector<std::uint8_t> plain(100000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i % 251 ^ (i >> 9));
    std::vector<std::uint8_t> packed(compressBound(uLong(plain.size())));
    // In and out: the buffer's capacity going in, the bytes written coming out. packed is then cut
    // to that size, as the damage cases count from its end to reach the checksum.
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, plain.data(), uLong(plain.size())), Z_OK);
    packed.resize(packedSize);

    std::vector<std::uint8_t> out(plain.size());
    ASSERT_TRUE(inflateZlibExactly(packed.data(), packed.size(), out.data(), out.size()));
    EXPECT_EQ(out, plain);

    auto damaged = [&](std::size_t at, std::uint8_t flip) {
        std::vector<std::uint8_t> bytes = packed;
        bytes[at] ^= flip;
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // The inflated size the caller states, not the length of the damaged bytes.
        std::size_t size;
    };
    // In the first header byte the low four bits name the method, 8 for deflate. In the second,
    // bit 0x20 asks for a preset dictionary and the low five bits make the two bytes, as one
    // big-endian number, divisible by 31. The size must match both ways: one byte less or more
    // than the stream holds is refused.
    const Case cases[] = {
        {"checksum byte flipped", damaged(packed.size() - 1, 0x01), plain.size()},
        {"header method not deflate", damaged(0, 0x01), plain.size()},
        {"header check bits wrong", damaged(1, 0x01), plain.size()},
        {"preset dictionary asked", damaged(1, 0x20), plain.size()},
        {"checksum cut off", std::vector<std::uint8_t>(packed.begin(), packed.end() - 2), plain.size()},
        {"stream cut short", std::vector<std::uint8_t>(packed.begin(), packed.begin() + packed.size() / 2), plain.size()},
        {"inflates longer than stated", packed, plain.size() - 1},
        {"inflates shorter than stated", packed, plain.size() + 1},
        {"no header at all", std::vector<std::uint8_t>(1, 0x78), plain.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the stated size, so a stream that inflates to more has no room for the excess.
        std::vector<std::uint8_t> target(c.size);
        EXPECT_FALSE(inflateZlibExactly(c.bytes.data(), c.bytes.size(), target.data(), target.size()));
    }
}

} // namespace
} // namespace fbxkit
