/*
 * Checks the KTX2 writer and reader against each other, against byte offsets worked out by hand,
 * and against an outside parser. basisContainer supplies a small two-level container that the
 * tests adjust to their needs. Writing it gives a known good file; the refusal test then damages
 * copies of that file and compares the reader's messages. The payload bytes are filler, so only
 * the container structure is tested, not texture decoding.
 */
#include "TextureTestSupport.h"
#include "texture/ktx2/Ktx2Bytes.h"
#include "texture/ktx2/Ktx2Container.h"
#include "texture/ktx2/Ktx2DataFormat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tsnx::Ktx2 {
namespace {

Container basisContainer(bool uastc) {
    Container c;
    c.pixelWidth = 8;
    c.pixelHeight = 4;
    c.supercompressionScheme = uastc ? Zstandard : BasisLZ;
    c.dataFormatDescriptor = basisDataFormat(uastc, 4, true);
    const std::string writer = "HVK Tessoran";
    // The terminating NUL belongs to the value, making it 13 bytes. This key is added before
    // KTXorientation although it sorts after it, so the layout test notices a writer that does not
    // sort.
    c.keyValues.push_back({"KTXwriter", std::vector<std::uint8_t>(writer.c_str(), writer.c_str() + writer.size() + 1)});
    c.keyValues.push_back({"KTXorientation", {'r', 'd', 0}});
    if (!uastc) c.globalData = {1, 2, 3, 4, 5};
    // The lengths 13 and 5 are no multiples of 4 or 16, so padding between levels would show. The
    // uncompressed lengths for UASTC are two blocks of 16 bytes for 8 x 4 and one for the next
    // level; for ETC1S they are 0.
    c.levels.push_back({std::vector<std::uint8_t>(13, 0xAA), uastc ? 32u : 0u});
    c.levels.push_back({std::vector<std::uint8_t>(5, 0xBB), uastc ? 16u : 0u});
    return c;
}

TEST(Ktx2Container, WritesTheLayoutAndReadsItBack) {
    for (bool uastc : {false, true}) {
        const Container c = basisContainer(uastc);
        std::vector<std::uint8_t> file;
        std::string error;
        ASSERT_TRUE(writeContainer(c, file, error)) << error;
        // Stops here on a short file, since the checks below index into the 80-byte header.
        ASSERT_GT(file.size(), 80u);
        EXPECT_EQ(std::memcmp(file.data(), kIdentifier, 12), 0);
        EXPECT_EQ(readU32(&file[12]), 0u);                         // vkFormat
        EXPECT_EQ(readU32(&file[40]), 2u);                         // levelCount
        EXPECT_EQ(readU32(&file[44]), uastc ? 2u : 1u);            // scheme
        EXPECT_EQ(readU32(&file[48]), 80u + 2 * 24);               // descriptor right after the level index
        // Key/value entries sorted by key, each padded to 4; KTXwriter keeps its NUL (4 + 23 + 1 padding).
        const std::uint32_t kvd = readU32(&file[56]);
        EXPECT_EQ(readU32(&file[kvd]), 18u); // "KTXorientation\0rd\0"
        // The first entry is 4 bytes of length and 18 of data, padded from 18 to 20, so the second
        // length is at 4 + 20 = 24 and its key at 28. The 23 bytes are 10 for the key with NUL and
        // 13 for the value.
        EXPECT_EQ(readU32(&file[kvd + 4 + 20]), 23u);
        EXPECT_EQ(std::memcmp(&file[kvd + 28], "KTXwriter\0HVK Tessoran\0", 23), 0);
        const std::uint64_t sgdOffset = readU64(&file[64]), sgdLength = readU64(&file[72]);
        EXPECT_EQ(sgdLength, uastc ? 0u : 5u);
        EXPECT_EQ(sgdOffset % 8, 0u);
        if (uastc) {
            // A missing global data section has offset 0 as well as length 0.
            EXPECT_EQ(sgdOffset, 0u);
        }
        // Smallest level stored first; supercompressed data needs no alignment.
        const std::uint64_t level0 = readU64(&file[80]), level1 = readU64(&file[104]);
        EXPECT_LT(level1, level0);
        EXPECT_EQ(level0, level1 + 5);
        // Level 0 ends the file, with no padding after it.
        EXPECT_EQ(level0 + 13, file.size());

        Container back;
        ASSERT_TRUE(readContainer(file.data(), file.size(), back, error)) << error;
        EXPECT_EQ(back.supercompressionScheme, c.supercompressionScheme);
        EXPECT_EQ(back.pixelWidth, 8u);
        EXPECT_EQ(back.dataFormatDescriptor, c.dataFormatDescriptor);
        EXPECT_EQ(back.globalData, c.globalData);
        ASSERT_EQ(back.levels.size(), 2u);
        EXPECT_EQ(back.levels[0].data, c.levels[0].data);
        EXPECT_EQ(back.levels[1].uncompressedByteLength, c.levels[1].uncompressedByteLength);
        const KeyValue* writer = findKeyValue(back, "KTXwriter");
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->value.size(), 13u);
    }
}

TEST(Ktx2Container, UncompressedLevelsAreAlignedToTheBlockSize) {
    Container c = basisContainer(true);
    c.supercompressionScheme = NoSupercompression;
    // Without supercompression the stored bytes are the blocks themselves, so the filler is
    // resized to match the uncompressed lengths of 32 and 16.
    c.levels[0].data.assign(32, 1);
    c.levels[1].data.assign(16, 2);
    EXPECT_EQ(levelAlignment(c), 16u);
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(writeContainer(c, file, error));
    EXPECT_EQ(readU64(&file[80]) % 16, 0u);
    EXPECT_EQ(readU64(&file[104]) % 16, 0u);
}

TEST(Ktx2Container, DescriptorsOfBasisPayloads) {
    struct Case {
        bool uastc;
        int channels;
        bool srgb;
        std::uint8_t model;
        std::uint8_t transfer;
        std::vector<std::uint8_t> ids;
        std::uint8_t plane0;
    };
    // ETC1S has one sample per slice, so two and four channels need two ids; UASTC has one sample
    // for any channel count. Only the UASTC rows expect a plane size, 16.
    const Case cases[] = {
        {false, 1, false, 163, 1, {Etc1sRrr}, 0},          {false, 2, false, 163, 1, {Etc1sRrr, Etc1sGgg}, 0},
        {false, 3, true, 163, 2, {Etc1sRgb}, 0},           {false, 4, true, 163, 2, {Etc1sRgb, Etc1sAaa}, 0},
        {true, 1, false, 166, 1, {UastcRrr}, 16},          {true, 2, false, 166, 1, {UastcRrrg}, 16},
        {true, 3, true, 166, 2, {UastcRgb}, 16},           {true, 4, false, 166, 1, {UastcRgba}, 16},
    };
    for (const Case& k : cases) {
        const auto dfd = basisDataFormat(k.uastc, k.channels, k.srgb);
        // 4 bytes of total size, 24 of basic block header and 16 per sample: 44 for one sample, 60
        // for two.
        EXPECT_EQ(dfd.size(), 4 + 24 + 16 * k.ids.size());
        BasicDescriptor basic;
        ASSERT_TRUE(parseBasicDescriptor(dfd, basic));
        EXPECT_EQ(basic.colorModel, k.model);
        EXPECT_EQ(basic.transferFunction, k.transfer);
        EXPECT_EQ(basic.colorPrimaries, 1);
        // Dimensions are stored minus one, so 3 means 4 texels.
        EXPECT_EQ(basic.texelBlockDimension[0], 3);
        EXPECT_EQ(basic.texelBlockDimension[1], 3);
        EXPECT_EQ(basic.bytesPlane[0], k.plane0);
        EXPECT_EQ(basic.channelIds, k.ids) << k.uastc << " " << k.channels;
    }
    // The second ETC1S slice starts at bit 64; every sample spans a whole block.
    const auto alpha = basisDataFormat(false, 4, true);
    // Samples start at 4 + 24 = 28 and take 16 bytes each, so this is the bit offset of the second
    // one. The 63 below is a bit length stored minus one, hence 64 bits.
    EXPECT_EQ(readU16(&alpha[28 + 16]), 64);
    EXPECT_EQ(alpha[28 + 2], 63);
    EXPECT_EQ(readU32(&alpha[28 + 12]), 0xFFFFFFFFu);

    BasicDescriptor basic;
    auto broken = alpha;
    broken[0] = 7; // total size disagrees
    EXPECT_FALSE(parseBasicDescriptor(broken, basic));
    // The size agrees here, but there is no room for a basic block.
    EXPECT_FALSE(parseBasicDescriptor({4, 0, 0, 0}, basic));
}

TEST(Ktx2Container, RefusesFilesWhosePartsDoNotFit) {
    std::vector<std::uint8_t> good;
    std::string error;
    ASSERT_TRUE(writeContainer(basisContainer(false), good, error));
    // Each case breaks one field; the reader must refuse without reading past the file.
    struct Case {
        std::size_t at;
        std::uint64_t value;
        int bytes;
        const char* reason;
    };
    // The values near 2^64 check for wrapping sums. Global data offset 2^64 - 3 plus length 5
    // wraps to 2, and level 0 offset 2^64 - 5 plus length 13 wraps to 8; both would look like ends
    // inside the file. Thirty levels need 80 + 30 * 24 = 800 bytes of header and index. Descriptor
    // offset 84 lands in the upper half of level 0's offset, which reads as size 0.
    const Case cases[] = {
        {0, 0, 4, "not a KTX2 file"},
        {36, 4, 4, "face count is neither 1 nor 6"},
        {20, 0, 4, "width is 0"},
        {40, 1000, 4, "more levels than a 32-bit size can have"},
        {40, 30, 4, "level index beyond the file"},
        {52, 1u << 30, 4, "data format descriptor beyond the file"},
        {48, 84, 4, "data format descriptor size mismatch"},
        {60, 1u << 30, 4, "key/value data beyond the file"},
        {72, ~0ull, 8, "global data beyond the file"},
        {64, ~0ull - 2, 8, "global data beyond the file"},
        {88, ~0ull, 8, "level data beyond the file"},
        {80, ~0ull - 4, 8, "level data beyond the file"},
    };
    for (const Case& k : cases) {
        auto file = good;
        // Writes the value little-endian, lowest byte first, over the field's own width only.
        for (int i = 0; i < k.bytes; ++i) file[k.at + i] = std::uint8_t(k.value >> (8 * i));
        Container c;
        EXPECT_FALSE(readContainer(file.data(), file.size(), c, error)) << k.reason;
        EXPECT_EQ(error, k.reason);
    }
    // Levels whose ranges overlap (each inside the file) would be copied
    // many times over.
    auto overlapping = good;
    // Level 1 now covers the whole file from offset 0, and so level 0 too, while neither range
    // passes the end.
    writeU64At(overlapping, 104, 0);
    writeU64At(overlapping, 112, overlapping.size());
    {
        Container c;
        EXPECT_FALSE(readContainer(overlapping.data(), overlapping.size(), c, error));
        EXPECT_EQ(error, "level data overlaps");
    }
    // A key/value entry whose length runs past its data, and a key without NUL.
    const std::uint32_t kvd = readU32(&good[56]);
    auto longEntry = good;
    writeU32At(longEntry, kvd, 1000);
    Container c;
    EXPECT_FALSE(readContainer(longEntry.data(), longEntry.size(), c, error));
    EXPECT_EQ(error, "key/value entry beyond its data");
    auto noNul = good;
    // Overwrites all 18 bytes of the first entry but leaves its length intact, so the search for
    // the key's NUL has to stop at the entry's end.
    std::memset(&noNul[kvd + 4], 'x', 18);
    EXPECT_FALSE(readContainer(noNul.data(), noNul.size(), c, error));
    EXPECT_EQ(error, "key without terminating NUL");
    // An empty file, one byte less than the header, and a file lacking just the last byte of level
    // 0.
    for (std::size_t cut : {std::size_t(0), std::size_t(79), good.size() - 1}) {
        EXPECT_FALSE(readContainer(good.data(), cut, c, error)) << cut;
    }
    // A container without size or levels is refused. This comes last because good is the output
    // argument here, and the cases above copy from it.
    EXPECT_FALSE(writeContainer(Container{}, good, error));
}

} // namespace
} // namespace tsnx::Ktx2

namespace tsnx::Ktx2 {
namespace {

// BasisLZ global data without codebooks: the header and one image
// description per level, every length 0.
std::vector<std::uint8_t> emptyBasisGlobalData(std::size_t images) {
    // 20 bytes of header and 20 per image, so two levels give 60 bytes.
    std::vector<std::uint8_t> out(20 + 20 * images, 0);
    return out;
}

// An independent parser (npm "ktx-parse") reads what the writer produced.
TEST(Ktx2Container, ReadByTheKtxParsePackage) {
    // The directory is checked first, so node is only started when the package exists; without
    // either the test is skipped, not failed.
    if (!std::filesystem::exists(std::filesystem::path(TSN_NODE_MODULES_DIR) / "ktx-parse") ||
        std::system("node --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "node or the ktx-parse package is not installed (scripts/setup)";
    }
    Container etc1s = basisContainer(false);
    // The fixture's 5 filler bytes are too short for a BasisLZ header, which this parser reads;
    // two images match the two levels.
    etc1s.globalData = emptyBasisGlobalData(2);
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(writeContainer(etc1s, file, error));
    EXPECT_EQ(tsnx::test::ktxParse(file, "tsn_ktx_etc1s_"),
              "{\"vkFormat\":0,\"typeSize\":1,\"width\":8,\"height\":4,\"scheme\":1,\"levels\":[[13,0],[5,0]],"
              "\"colorModel\":163,\"transferFunction\":2,\"channels\":[0,15],\"writer\":\"HVK Tessoran\","
              "\"imageDescs\":2}\n");

    Container uastc = basisContainer(true);
    uastc.dataFormatDescriptor = basisDataFormat(true, 3, false);
    // file still holds the ETC1S output, so the result below also depends on the writer replacing
    // the old contents.
    ASSERT_TRUE(writeContainer(uastc, file, error));
    EXPECT_EQ(tsnx::test::ktxParse(file, "tsn_ktx_uastc_"),
              "{\"vkFormat\":0,\"typeSize\":1,\"width\":8,\"height\":4,\"scheme\":2,\"levels\":[[13,32],[5,16]],"
              "\"colorModel\":166,\"transferFunction\":1,\"channels\":[0],\"writer\":\"HVK Tessoran\","
              "\"imageDescs\":0}\n");
}

} // namespace
} // namespace tsnx::Ktx2
