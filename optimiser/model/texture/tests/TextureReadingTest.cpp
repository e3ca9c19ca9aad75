#include "texture/StbInputChecks.h"
#include "texture/TextureIO.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

// A private scratch folder removed with the fixture.
using ScratchFolder = tsnx::test::ScratchDirectory;

struct Record {
    TextureImage::Image image;
    Record() = default;
    Record(const Record&) = delete;
    ~Record() { TextureImage::freePixels(image); }
    const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(image.data); }
};

TEST(TextureReading, FormatsByChannelCount) {
    ScratchFolder folder("tsn_texture_reading_formats");
    // 16-bit grey comes out as 8-bit R8.
    cv::Mat grey16(2, 3, CV_16UC1, cv::Scalar(0x8000));
    ASSERT_TRUE(cv::imwrite(folder.file("grey16.png"), grey16));
    // Grey with alpha is expanded to RGBA8 with the grey in R, G and B.
    const std::vector<std::uint8_t> greyAlpha{10, 200, 20, 255};
    ASSERT_TRUE(stbi_write_png(folder.file("ga.png").c_str(), 2, 1, 2, greyAlpha.data(), 4));
    // One alpha of 254 keeps RGBA8 even when opaque alpha is dropped.
    const std::vector<std::uint8_t> almostOpaque{1, 2, 3, 255, 4, 5, 6, 254};
    ASSERT_TRUE(stbi_write_png(folder.file("rgba.png").c_str(), 2, 1, 4, almostOpaque.data(), 8));

    Record grey;
    ASSERT_TRUE(TextureIO::readImageFile(folder.file("grey16.png"), grey.image, false));
    EXPECT_EQ(grey.image.format, TextureImage::R8);
    EXPECT_EQ(grey.image.width, 3u);
    EXPECT_EQ(grey.image.height, 2u);
    EXPECT_EQ(grey.bytes()[0], 128);

    for (bool drop : {false, true}) {
        Record ga;
        ASSERT_TRUE(TextureIO::readImageFile(folder.file("ga.png"), ga.image, drop));
        ASSERT_EQ(ga.image.format, TextureImage::RGBA8);
        const std::vector<std::uint8_t> expanded(ga.bytes(), ga.bytes() + 8);
        EXPECT_EQ(expanded, (std::vector<std::uint8_t>{10, 10, 10, 200, 20, 20, 20, 255}));
        Record rgba;
        ASSERT_TRUE(TextureIO::readImageFile(folder.file("rgba.png"), rgba.image, drop));
        EXPECT_EQ(rgba.image.format, TextureImage::RGBA8);
    }

    TextureImage::Image header;
    ASSERT_TRUE(TextureIO::readImageHeader(folder.file("ga.png"), header));
    EXPECT_EQ(header.format, TextureImage::RGBA8);
    EXPECT_EQ(header.width, 2u);
}

TEST(TextureReading, BackslashRetryAndFailures) {
    ScratchFolder folder("tsn_texture_reading_paths");
    fs::create_directories(folder.file("maps"));
    const std::vector<std::uint8_t> rgb{9, 8, 7};
    ASSERT_TRUE(stbi_write_png(folder.file("maps/wood.png").c_str(), 1, 1, 3, rgb.data(), 3));

    Record slashed;
    ASSERT_TRUE(TextureIO::readImageFile(folder.file("maps\\wood.png"), slashed.image, true));
    EXPECT_EQ(slashed.image.format, TextureImage::RGB8);
    EXPECT_EQ(slashed.bytes()[2], 7);

    // A file that opens neither way clears the record.
    Record missing;
    EXPECT_FALSE(TextureIO::readImageFile(folder.file("maps\\none.png"), missing.image, false));
    EXPECT_EQ(missing.image.data, nullptr);
    EXPECT_EQ(missing.image.width, 0u);

    // An unreadable header leaves the record as it was.
    TextureImage::Image header;
    header.width = 5;
    header.format = TextureImage::RGB32F;
    EXPECT_FALSE(TextureIO::readImageHeader(folder.file("none.png"), header));
    EXPECT_EQ(header.width, 5u);
    EXPECT_EQ(header.format, TextureImage::RGB32F);
}

TEST(TextureReading, WholeFilesAndExtensions) {
    ScratchFolder folder("tsn_texture_reading_files");
    std::ofstream(folder.file("data.bin"), std::ios::binary) << "abc";
    std::vector<std::uint8_t> bytes{1, 2};
    std::uint64_t size = 99;
    ASSERT_TRUE(TextureIO::appendFileContents(folder.file("data.bin"), bytes, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 'a', 'b', 'c'}));
    EXPECT_FALSE(TextureIO::appendFileContents(folder.file("none.bin"), bytes, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(bytes.size(), 5u);
    // A folder opens but cannot be read: nothing is appended.
    EXPECT_FALSE(TextureIO::appendFileContents(folder.file(""), bytes, size));
    EXPECT_EQ(bytes.size(), 5u);

    const std::pair<const char*, const char*> extensions[] = {
        {"maps/wood.PNG", "PNG"}, {"a.tar.gz", "gz"}, {"noext", ""},    {"dir.d/file", ""},
        {"trail.", ""},           {"x/y.ktx2", "ktx2"},
    };
    for (const auto& [path, extension] : extensions) EXPECT_EQ(TextureIO::pathExtension(path), extension) << path;
}

} // namespace
} // namespace tsnx

namespace tsnx {
namespace {

std::vector<std::uint8_t> smallJpeg() {
    std::vector<std::uint8_t> jpeg;
    std::vector<std::uint8_t> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7);
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &jpeg, 8, 8, 3, rgb.data(), 90);
    return jpeg;
}

std::size_t firstDht(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) return i;
    return 0;
}

// stb_image fills 256-entry arrays from the counts of a Huffman table without
// checking their sum; such files are refused before it sees them.
TEST(TextureReading, JpegHuffmanTablesAreCheckedBeforeDecoding) {
    const auto good = smallJpeg();
    const std::size_t dht = firstDht(good);
    ASSERT_GT(dht, 0u);
    EXPECT_TRUE(TextureIO::jpegHuffmanTablesValid(good.data(), good.size()));
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G'};
    EXPECT_TRUE(TextureIO::jpegHuffmanTablesValid(png.data(), png.size()));

    auto overflowing = good;
    for (int i = 0; i < 16; ++i) overflowing[dht + 5 + i] = 255;
    EXPECT_FALSE(TextureIO::jpegHuffmanTablesValid(overflowing.data(), overflowing.size()));
    // Fill bytes before SOI still make a JPEG for the decoder.
    auto filled = overflowing;
    filled.insert(filled.begin(), 3, 0xFF);
    EXPECT_FALSE(TextureIO::jpegHuffmanTablesValid(filled.data(), filled.size()));
    // A count sum of exactly 256 is allowed.
    auto full = good;
    for (int i = 0; i < 16; ++i) full[dht + 5 + i] = 16;
    EXPECT_TRUE(TextureIO::jpegHuffmanTablesValid(full.data(), full.size()));
    // Cut inside the table: the decoder reads the missing counts as 0, the present ones still count.
    const std::vector<std::uint8_t> cut(overflowing.begin(), overflowing.begin() + std::ptrdiff_t(dht + 8));
    EXPECT_FALSE(TextureIO::jpegHuffmanTablesValid(cut.data(), cut.size()));
    // A declared length longer than the first table makes the decoder read the
    // following bytes as another table.
    std::vector<std::uint8_t> chained{0xFF, 0xD8, 0xFF, 0xC4, 0x00, 2 + 17 + 17, 0x00};
    chained.insert(chained.end(), 16, 0);     // first table: no symbols
    chained.push_back(0x10);                  // second table header
    chained.insert(chained.end(), 16, 200);   // 3200 symbols
    EXPECT_FALSE(TextureIO::jpegHuffmanTablesValid(chained.data(), chained.size()));

    ScratchFolder folder("tsn_texture_reading_jpeg");
    std::ofstream(folder.file("bad.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(overflowing.data()), std::streamsize(overflowing.size()));
    std::ofstream(folder.file("good.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    Record bad, fine;
    EXPECT_FALSE(TextureIO::readImageFile(folder.file("bad.jpg"), bad.image, false));
    EXPECT_EQ(bad.image.data, nullptr);
    TextureImage::Image header;
    EXPECT_FALSE(TextureIO::readImageHeader(folder.file("bad.jpg"), header));
    ASSERT_TRUE(TextureIO::readImageFile(folder.file("good.jpg"), fine.image, false));
    EXPECT_EQ(fine.image.format, TextureImage::RGB8);
    EXPECT_EQ(fine.image.width, 8u);
    auto filledGood = good;
    filledGood.insert(filledGood.begin(), 2, 0xFF);
    std::ofstream(folder.file("filled.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(filledGood.data()), std::streamsize(filledGood.size()));
    Record filledRecord;
    EXPECT_TRUE(TextureIO::readImageFile(folder.file("filled.jpg"), filledRecord.image, false));
}

// stb_image decodes a scan with the Huffman tables its component selectors
// name, whether a DHT segment defined them or not; an undefined one is
// uninitialised memory, and decoding with it reads far outside the table.
// Such scans are refused; tables a scan does not decode with may be missing
// (a progressive JPEG's DC scans name AC tables they never use).
TEST(TextureReading, JpegScansMustUseDefinedHuffmanTables) {
    const auto good = smallJpeg();
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < good.size() && !sos; ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xDA) sos = i;
    ASSERT_GT(sos, 0u);
    ASSERT_EQ(good[sos + 4], 3u); // three components, selectors at sos + 6, + 8, + 10
    // The encoder defines DC and AC tables 0 and 1 only.
    const std::pair<std::uint8_t, bool> selectors[] = {{0x00, true}, {0x11, true}, {0x02, false}, {0x20, false},
                                                       {0x33, false}};
    for (const auto& [selector, valid] : selectors) {
        auto jpeg = good;
        jpeg[sos + 6] = selector;
        EXPECT_EQ(TextureIO::jpegHuffmanTablesValid(jpeg.data(), jpeg.size()), valid) << int(selector);
        TextureImage::Image image;
        if (!valid) EXPECT_FALSE(TextureIO::decodeImageBytes(jpeg, image)) << int(selector);
        TextureImage::freePixels(image);
    }

    // Progressive scans of one component naming DC table 0 (defined) and AC
    // table 3 (not): Ss, Se and Ah/Al decide which table is used.
    auto progressive = [](std::uint8_t spectralStart, std::uint8_t spectralEnd, std::uint8_t approximation) {
        std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
        jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0x00, 2 + 17 + 1, 0x00, 1});
        jpeg.insert(jpeg.end(), 15, 0);
        jpeg.push_back(0); // one symbol of length 1
        jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x03, spectralStart, spectralEnd, approximation});
        jpeg.insert(jpeg.end(), {0x00, 0xFF, 0xD9});
        return jpeg;
    };
    const struct {
        const char* what;
        std::uint8_t ss, se, ahal;
        bool valid;
    } scans[] = {
        {"a first DC scan", 0, 0, 0x00, true},
        {"a DC refinement", 0, 0, 0x10, true},
        {"an AC scan", 1, 5, 0x00, false},
    };
    for (const auto& scan : scans) {
        const auto jpeg = progressive(scan.ss, scan.se, scan.ahal);
        EXPECT_EQ(TextureIO::jpegHuffmanTablesValid(jpeg.data(), jpeg.size()), scan.valid) << scan.what;
    }
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// The decoder reads missing data as zeros, so a header may ask for far more
// pixels than the file codes: such files are refused before any pixel is
// allocated; files that can hold their pixels are read, also when they are
// cut short, and flat pictures that code many pixels in few bytes as well.
TEST(TextureReading, ImagesLargerThanTheirBytesCanHoldAreRefused) {
    const auto small = smallJpeg();
    std::size_t sof = 0;
    for (std::size_t i = 2; i + 1 < small.size() && !sof; ++i)
        if (small[i] == 0xFF && small[i + 1] == 0xC0) sof = i;
    ASSERT_GT(sof, 0u);
    const auto jpegOfSize = [&](std::uint16_t width, std::uint16_t height) {
        auto jpeg = small;
        jpeg[sof + 5] = std::uint8_t(height >> 8);
        jpeg[sof + 6] = std::uint8_t(height);
        jpeg[sof + 7] = std::uint8_t(width >> 8);
        jpeg[sof + 8] = std::uint8_t(width);
        return jpeg;
    };
    const std::uint64_t bound = TextureIO::kMaxJpegPixelsPerByte * small.size();
    const std::uint16_t side = std::uint16_t(std::sqrt(double(bound)));

    // Flat grey pictures, run-length coded by the writers.
    const int flatSide = 1024;
    const std::vector<std::uint8_t> grey(std::size_t(flatSide) * flatSide, 128);
    std::vector<std::uint8_t> flatJpeg, flatTga, flatHdr;
    stbi_write_jpg_to_func(appendBytes, &flatJpeg, flatSide, flatSide, 1, grey.data(), 90);
    stbi_write_tga_to_func(appendBytes, &flatTga, flatSide, flatSide, 1, grey.data());
    const std::vector<float> greyFloats(256 * 256 * 3, 0.5f);
    stbi_write_hdr_to_func(appendBytes, &flatHdr, 256, 256, 3, greyFloats.data());
    // A run-length TGA header of 4000 x 4000 grey pixels and one packet.
    std::vector<std::uint8_t> tgaHeader{0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x0F, 0xA0, 0x0F, 8, 0};
    tgaHeader.insert(tgaHeader.end(), {0xFF, 128});
    auto hugeHdr = flatHdr;
    const std::string from = "-Y 256 +X 256", to = "-Y 9999 +X 9999";
    const auto at = std::search(hugeHdr.begin(), hugeHdr.end(), from.begin(), from.end());
    ASSERT_NE(at, hugeHdr.end());
    hugeHdr.insert(hugeHdr.erase(at, at + std::ptrdiff_t(from.size())), to.begin(), to.end());
    // A PNG header of 20000 x 20000 pixels: its decoder refuses data that
    // ends too early, so it is not bounded here.
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 0, 0, 0, 0, 0, 0, 0, 0};

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool fits, decodes;
    } cases[] = {
        {"a JPEG as written", small, true, true},
        {"a JPEG cut short, but within what its bytes can hold", jpegOfSize(side, side), true, true},
        {"a JPEG one row more than its bytes can hold", jpegOfSize(side, std::uint16_t(bound / side + 1)), false, false},
        {"a JPEG of 2784 x 65503 pixels in a few hundred bytes", jpegOfSize(2784, 65503), false, false},
        {"a flat JPEG", flatJpeg, true, true},
        {"a flat run-length TGA", flatTga, true, true},
        {"a TGA header of 4000 x 4000 pixels", tgaHeader, false, false},
        {"a flat run-length HDR", flatHdr, true, true},
        {"the same HDR declaring 9999 x 9999 pixels", hugeHdr, false, false},
        {"a PNG header of 20000 x 20000 pixels", png, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextureIO::pixelsFitStream(c.bytes.data(), c.bytes.size()), c.fits) << c.what;
        EXPECT_EQ(TextureIO::pixelsRefusal(c.bytes.data(), c.bytes.size()).empty(), c.fits) << c.what;
        TextureImage::Image image;
        EXPECT_EQ(TextureIO::decodeImageBytes(c.bytes, image), c.decodes) << c.what;
        TextureImage::freePixels(image);
    }
    EXPECT_EQ(TextureIO::pixelsRefusal(cases[3].bytes.data(), cases[3].bytes.size()),
              "its header declares 2784 x 65503 pixels, more than its " + std::to_string(small.size()) +
                  " bytes can hold");

    // Files: the reader and the header reader refuse alike.
    ScratchFolder folder("tsn_texture_reading_declared_size");
    std::ofstream(folder.file("flat.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(flatJpeg.data()), std::streamsize(flatJpeg.size()));
    Record record;
    ASSERT_TRUE(TextureIO::readImageFile(folder.file("flat.jpg"), record.image, false));
    EXPECT_EQ(record.image.width, std::uint64_t(flatSide));
    std::ofstream(folder.file("huge.tga"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tgaHeader.data()), std::streamsize(tgaHeader.size()));
    Record refused;
    EXPECT_FALSE(TextureIO::readImageFile(folder.file("huge.tga"), refused.image, false));
    TextureImage::Image header;
    EXPECT_FALSE(TextureIO::readImageHeader(folder.file("huge.tga"), header));
}

// The decoder adds up header digits in an int; numbers past its range are refused.
TEST(TextureReading, PnmHeaderNumbersMustFitAnInt) {
    const std::pair<std::string, bool> headers[] = {
        {"P6\n2 2\n255\n", true},
        {"P5 #c\n2147483647 1 255\n", true},
        {"P6\n2147483648 1\n255\n", false},
        {"P5\n1\n# comment\n99999999999\n", false},
        {"P3\n99999999999 1 255\n", true}, // ASCII PNM is not decoded at all
        {"P6", true},
    };
    for (const auto& [header, valid] : headers) {
        EXPECT_EQ(TextureIO::pnmHeaderValid(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()), valid)
            << header;
    }
    ScratchFolder folder("tsn_texture_reading_pnm");
    std::ofstream(folder.file("big.ppm"), std::ios::binary) << "P6\n777777777777 1\n255\n" << std::string(12, 'x');
    Record record;
    EXPECT_FALSE(TextureIO::readImageFile(folder.file("big.ppm"), record.image, false));
}

// A PNG may carry empty IDAT chunks; one before the first data chunk leaves the
// decoder's data buffer unallocated when it copies the chunk's zero bytes.
TEST(TextureReading, EmptyImageDataChunksAreRead) {
    ScratchFolder folder("tsn_texture_reading_empty_idat");
    const std::vector<std::uint8_t> rgb{1, 2, 3, 40, 50, 60, 7, 8, 9, 100, 110, 120};
    ASSERT_TRUE(stbi_write_png(folder.file("plain.png").c_str(), 2, 2, 3, rgb.data(), 6));
    std::ifstream in(folder.file("plain.png"), std::ios::binary);
    std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Signature (8) and IHDR (25) come first; the empty chunk goes before the
    // first IDAT and after it, before IEND (CRCs are not checked by the reader).
    const std::vector<std::uint8_t> empty{0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    ASSERT_GT(png.size(), 33u + 12u);
    png.insert(png.end() - 12, empty.begin(), empty.end());
    png.insert(png.begin() + 33, empty.begin(), empty.end());
    std::ofstream(folder.file("empty_idat.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    Record record;
    ASSERT_TRUE(TextureIO::readImageFile(folder.file("empty_idat.png"), record.image, false));
    ASSERT_EQ(record.image.width, 2u);
    ASSERT_EQ(record.image.height, 2u);
    ASSERT_EQ(record.image.format, TextureImage::RGB8);
    EXPECT_EQ(std::vector<std::uint8_t>(record.bytes(), record.bytes() + rgb.size()), rgb);
}


TEST(TextureReading, PngImageDataMustLieWithinTheBytes) {
    ScratchFolder folder("tsn_texture_reading_idat_length");
    const std::vector<std::uint8_t> rgb{1, 2, 3, 40, 50, 60, 7, 8, 9, 100, 110, 120};
    ASSERT_TRUE(stbi_write_png(folder.file("plain.png").c_str(), 2, 2, 3, rgb.data(), 6));
    std::ifstream in(folder.file("plain.png"), std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 33u + 12u);
    // The first IDAT's length (after the signature and IHDR) raised to 2 GB:
    // the decoder would allocate it before finding the data missing.
    auto longIdat = png;
    longIdat[33] = 0x80;
    // A PNG cut in its IEND chunk still reads: IEND carries no data.
    const std::vector<std::uint8_t> cutInEnd(png.begin(), png.end() - 4);

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool fits;
    } cases[] = {
        {"a PNG as written", png, true},
        {"a PNG whose IDAT declares 2 GB", longIdat, false},
        {"a PNG without its last CRC", cutInEnd, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextureIO::pngDataChunksFit(c.bytes.data(), c.bytes.size()), c.fits) << c.what;
        TextureImage::Image image;
        EXPECT_EQ(TextureIO::decodeImageBytes(c.bytes, image), c.fits) << c.what;
        TextureImage::freePixels(image);
    }
}

} // namespace
} // namespace tsnx
