/*
 * Checks the decoding of tessellation payloads from single bit fields up to the container that
 * holds them. The tests lay out bytes by hand or with CATTest_UvrWriter, wrap them in a
 * CATRM_UVRSource and let a CATRM_UVRDecoder or a static helper advance it. The source carries the
 * read position, so calls must follow the order of the bytes, and many tests check the offset or
 * the bytes left as well as the values. Failures are compared by message, including the byte where
 * reading stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/CATRM_InvalidSource.h"
#include "cgr/CATRM_UVRDecoder.h"
#include "cgr/CATRM_UVRExtractor.h"
#include "cgr/CATRM_UVRParserHelper.h"
#include "cgr/CATRM_UVRSource.h"
#include "testsupport/CATTest_StgTreeWriter.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first whatever the host's byte order, because the shifts work on the integer
// value: 1.0F is 0x3F800000 and becomes 00 00 80 3F.
void AppendFloat(Bytes& bytes, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
}

std::string ErrorOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const CATRM_InvalidSource& error) {
        return error.what();
    }
    return "no error";
}

// A byte below 0xFF is the value itself, while 0xFF announces four more bytes, low byte first. So
// 254 can take either form, and -5 needs the long one.
TEST(CATRM_UVRDecoder, EncodedIntegers)
{
    const Bytes bytes = {0xFE, 0xFF, 0xFE, 0, 0, 0, 0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0x05, 0xFF, 1, 2, 3, 4, 0x07};
    CATRM_UVRSource source(bytes.data(), bytes.size());
    CATRM_UVRDecoder decoder(source);
    EXPECT_EQ(decoder.DecodeUInt(), 254u);
    EXPECT_EQ(decoder.DecodeUInt(), 254u);
    EXPECT_EQ(decoder.DecodeInt(), -5);
    // Skips one short and one long integer, 1 + 5 bytes, to land on the 0x07 at byte 17.
    decoder.SkipEncodedInt(2);
    EXPECT_EQ(source.GetByte(), 0x07);
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeUInt(); }), "Truncated tessellation payload at byte 18");
}

TEST(CATRM_UVRSource, BitsWidthsAndPackedBytes)
{
    {
        const Bytes bytes = {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        CATRM_UVRSource source(bytes.data(), bytes.size());
        // Fields are cut from 32-bit words, lowest bit first. After 3 bits, 29 zero bits remain;
        // the 31-bit field takes them as its low part and puts two set bits of the second word
        // above them, hence 3u << 29.
        EXPECT_EQ(source.GetBits(3), 1u);
        EXPECT_EQ(source.GetBits(31), 3u << 29);
        // Bits waiting in the reservoir do not count as remaining, only bytes not yet loaded.
        EXPECT_EQ(source.Remaining(), 0u);
        EXPECT_EQ(source.GetBits(0), 0u);
        // The 30 bits left in the reservoir, then a field past the end.
        EXPECT_EQ(source.GetBits(30), (1u << 30) - 1);
        EXPECT_EQ(ErrorOf([&] { source.GetBits(1); }), "Truncated tessellation payload at byte 8");
    }
    {
        // 32 bits from an empty reservoir: the whole word, nothing left.
        const Bytes bytes = {0x78, 0x56, 0x34, 0x12, 0x01, 0, 0, 0};
        CATRM_UVRSource source(bytes.data(), bytes.size());
        EXPECT_EQ(source.GetBits(32), 0x12345678u);
        EXPECT_EQ(source.reservoirCount, 0u);
        EXPECT_EQ(source.GetBits(1), 1u);
        EXPECT_EQ(ErrorOf([&] { source.GetBits(33); }), "Bit field of 33 bits in tessellation payload at byte 8");
    }
    // The byte width is the bit width rounded up: 256 needs 9 bits and so 2 bytes.
    const struct
    {
        unsigned value, bits, bytes;
    } widths[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {255, 8, 1}, {256, 9, 2}, {65536, 17, 3}, {16777216, 25, 4}};
    for (const auto& w : widths) {
        EXPECT_EQ(CATRM_UVRSource::GetBitWidthForValue(w.value), w.bits) << w.value;
        EXPECT_EQ(CATRM_UVRSource::GetBytesWidthForValue(w.value), w.bytes) << w.value;
    }
    // Widths 1 to 3 are read high byte first, so {1, 2} gives 1 * 256 + 2 = 258. Width 4 switches
    // to the encoded integer form, of 1 or 5 bytes. Widths 0 and 5 give 0 and read nothing.
    const struct
    {
        unsigned long n;
        Bytes bytes;
        std::uint32_t value;
        std::size_t read;
    } packed[] = {{0, {9}, 0, 0},          {1, {7}, 7, 1},          {2, {1, 2}, 258, 2},
                  {3, {1, 2, 3}, 0x010203, 3}, {4, {1, 9}, 1, 1},  {4, {0xFF, 1, 0, 0, 0}, 1, 5},
                  {5, {1}, 0, 0}};
    for (const auto& p : packed) {
        CATRM_UVRSource source(p.bytes.data(), p.bytes.size());
        EXPECT_EQ(source.UnpackCBytes(p.n), p.value) << p.n;
        EXPECT_EQ(source.Offset(), p.read) << p.n;
    }
}

// Each point has a two-bit code, lowest bits first. Code 0 takes three new values, 1 repeats the
// previous point, 2 replaces the last coordinate and 3 the last two, which here uses 3 + 0 + 1 + 2
// = 6 values.
TEST(CATRM_UVRDecoder, Positions)
{
    // Codes 0, 1, 2, 3, 1 and the values 1 to 6; a seventh value is left over.
    Bytes bytes = {0xE4, 0x01, 7};
    for (int i = 1; i <= 7; ++i) {
        AppendFloat(bytes, static_cast<float>(i));
    }
    CATRM_UVRSource source(bytes.data(), bytes.size());
    const auto points = CATRM_UVRDecoder(source).DecodePositions(5);
    const std::vector<std::array<double, 3>> expected = {{1, 2, 3}, {1, 2, 3}, {1, 2, 4}, {1, 5, 6}, {1, 5, 6}};
    const std::vector<std::array<double, 3>> decoded(points.begin(), points.end());
    EXPECT_EQ(decoded, expected);
    // The list is consumed by its stored count of 7, so an unused value does not stay in front of
    // the data that follows.
    EXPECT_EQ(source.Remaining(), 0u);
    // With no points, even the value count is left unread.
    CATRM_UVRSource empty(bytes.data(), bytes.size());
    EXPECT_TRUE(CATRM_UVRDecoder(empty).DecodePositions(0).empty());
    EXPECT_EQ(empty.Offset(), 0u);
}

TEST(CATRM_UVRDecoder, Normals)
{
    // Count and values first, then the codes 0, 6 and 5; the last pair lies
    // outside the unit disc, so its completing component is 0.
    const Bytes bytes = {4, 0xFF, 0x3F, 0, 0, 0x30, 0x75, 0x30, 0x75, 0x60, 0x05};
    // Codes take four bits, low half first. Code 0 uses 16383 and 0, code 6 is the fixed direction
    // (1, 0, 0) and uses no value, and code 5 uses both 30000s, which accounts for the stored
    // count of 4.
    CATRM_UVRSource source(bytes.data(), bytes.size());
    const auto normals = CATRM_UVRDecoder(source).DecodeNormals(3);
    EXPECT_EQ(source.Remaining(), 0u);
    ASSERT_EQ(normals.size(), 3u);
    // The normals are compared exactly, so the expected values must go through binary32 arithmetic
    // with the same factor. These bits are 2^-15 * (1 + 2^-15), which is 1/32767 at that
    // precision.
    float factor = 0.0F;
    const std::uint32_t bits = 0x38000100u;
    std::memcpy(&factor, &bits, sizeof factor);
    EXPECT_FLOAT_EQ(factor, 1.0F / 32767.0F);
    const float a = 16383.0F * factor;
    const float d = std::sqrt(1.0F - (a * a + 0.0F * 0.0F));
    EXPECT_EQ(normals[0], (std::array<double, 3>{d, a, 0.0}));
    EXPECT_EQ(normals[1], (std::array<double, 3>{1, 0, 0}));
    // 30000 / 32767 is about 0.916, so the squares sum to about 1.68, and the root of 1 minus that
    // would be NaN.
    const float big = 30000.0F * factor;
    EXPECT_EQ(normals[2], (std::array<double, 3>{big, big, 0.0}));
    EXPECT_FALSE(std::isnan(normals[2][2]));
}

// Positions come back exactly as written in binary32, normals within the
// 16-bit fractions' step, on the code mix of real payloads.
TEST(CATRM_UVRDecoder, WrittenVerticesRoundTrip)
{
    std::vector<std::array<float, 3>> points, normals;
    std::vector<int> codes;
    test::CATTest_UvrWriter::RealMix(2000, 11, points, codes, normals);
    test::CATTest_UvrWriter writer;
    writer.Positions(points, codes).Normals(normals);
    CATRM_UVRSource source(writer.out.data(), writer.out.size());
    CATRM_UVRDecoder decoder(source);
    const auto positions = decoder.DecodePositions(points.size());
    const auto decodedNormals = decoder.DecodeNormals(normals.size());
    EXPECT_EQ(source.Remaining(), 0u);
    ASSERT_EQ(positions.size(), points.size());
    ASSERT_EQ(decodedNormals.size(), normals.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(positions[i][k], static_cast<double>(points[i][k])) << i;
            EXPECT_NEAR(decodedNormals[i][k], normals[i][k], 2.0 / 32767) << i;
        }
    }
}

TEST(CATRM_UVRDecoder, CountsBeyondThePayload)
{
    // 0xFFFFFFFF points need about 1 GB of codes; the error at byte 0 shows that the size is
    // checked before the position moves.
    const Bytes positions = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    CATRM_UVRSource p(positions.data(), positions.size());
    EXPECT_EQ(ErrorOf([&] { CATRM_UVRDecoder(p).DecodePositions(0xFFFFFFFFul); }),
              "Truncated tessellation payload at byte 0");
    // The stored count is 0x80000000. At two bytes a value that makes 2^32 bytes, which would wrap
    // to 0 in 32-bit arithmetic.
    const Bytes normals = {0xFF, 0, 0, 0, 0x80, 1, 2};
    CATRM_UVRSource n(normals.data(), normals.size());
    EXPECT_EQ(ErrorOf([&] { CATRM_UVRDecoder(n).DecodeNormals(2); }), "Truncated tessellation payload at byte 5");
    // Codes that use more values than the list holds.
    Bytes short_ = {0x00, 2};
    AppendFloat(short_, 1.0F);
    AppendFloat(short_, 2.0F);
    // One code 0 needs three values and two are stored. Byte 10 is the end of the list: 1 code
    // byte, 1 count byte and 2 * 4 bytes of values.
    CATRM_UVRSource s(short_.data(), short_.size());
    EXPECT_EQ(ErrorOf([&] { CATRM_UVRDecoder(s).DecodePositions(1); }),
              "Tessellation positions use more values than stored, at byte 10");
}

TEST(CATRM_UVRParserHelper, GraphicPrimitivesAndPoints)
{
    // The 16-bit length follows four other bytes, low byte first, and counts the bytes after
    // itself. Lengths 1 and 65535 add nothing to the 6 bytes already passed.
    const struct
    {
        std::uint16_t length;
        std::size_t skipped;
    } cases[] = {{0, 6}, {1, 6}, {2, 8}, {65534, 6 + 65534}, {65535, 6}};
    for (const auto& c : cases) {
        Bytes bytes = {1, 2, 3, 4, static_cast<unsigned char>(c.length & 0xFF),
                       static_cast<unsigned char>(c.length >> 8)};
        // Leaves room for the largest length, so a wrong skip shows as a wrong offset and not as a
        // truncation.
        bytes.resize(6 + 65535, 0);
        CATRM_UVRSource source(bytes.data(), bytes.size());
        CATRM_UVRParserHelper::SkipGraphicPrimitive(source);
        EXPECT_EQ(source.Offset(), c.skipped) << c.length;
    }
    Bytes point;
    for (const float v : {1.5F, -2.0F, 0.25F}) {
        AppendFloat(point, v);
    }
    CATRM_UVRSource source(point.data(), point.size());
    EXPECT_EQ(CATRM_UVRParserHelper::ParseNormal(source), (std::array<double, 3>{1.5, -2.0, 0.25}));
}

// Tessellation containers as the CAD system writes them: "Describe",
// "Header" and "SceneGraph", each with a "MainDataStream", "SurfacicReps"
// beside the payload, and a root stream "MAIN".
Bytes Container(bool describe, bool sceneGraph, Bytes version, bool describeAsStream = false)
{
    test::CATTest_StgTreeWriter tree("Root");
    if (describe) {
        if (describeAsStream) {
            tree.AddStream(0, "Describe", version);
        } else {
            tree.AddStream(tree.AddStorage(0, "Describe"), "MainDataStream", version);
        }
    }
    // This storage has a MainDataStream too, so the stream name alone does not identify the
    // version or the payload; the parent storage does.
    tree.AddStream(tree.AddStorage(0, "Header"), "MainDataStream", Bytes{1, 2});
    if (sceneGraph) {
        const auto scene = tree.AddStorage(0, "SceneGraph");
        tree.AddStream(scene, "MainDataStream", Bytes{0xA3, 1, 2, 3}, 2);
        tree.AddStream(scene, "SurfacicReps", Bytes{9, 9});
    }
    tree.AddStream(0, "MAIN", Bytes{0});
    return tree.Write();
}

TEST(CATRM_UVRExtractor, Extract)
{
    // Low byte first, this is 0x0010D056 = 1101910.
    const Bytes version = {0x56, 0xD0, 0x10, 0x00};
    // Without a readable four-byte version no payload is returned, even when the scene graph is
    // there, while a missing scene graph still leaves the version. Bytes that are no tree give
    // empty results and no exception.
    const struct
    {
        Bytes container;
        Bytes payload;
        unsigned version;
    } cases[] = {
        {Container(true, true, version), {0xA3, 1, 2, 3}, 1101910},
        {Container(false, true, version), {}, 0},
        {Container(true, false, version), {}, 1101910},
        {Container(true, true, {0x56, 0xD0, 0x10}), {}, 0},
        {Container(true, true, version, true), {}, 0},
        {Bytes{'n', 'o', 't', ' ', 'a', ' ', 't', 'r', 'e', 'e'}, {}, 0},
    };
    for (const auto& c : cases) {
        unsigned found = 0;
        EXPECT_EQ(CATRM_UVRExtractor::Extract(c.container, found), c.payload);
        EXPECT_EQ(found, c.version);
    }
}

} // namespace
} // namespace ferrox::internal
