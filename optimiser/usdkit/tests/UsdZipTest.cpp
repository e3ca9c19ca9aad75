// USDZ packages: stored entries, 64-byte alignment, CRC-32, and refusal of
// directories that point outside the archive.
#include "usdkit/ZipFile.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace usdkit {
namespace {

TEST(UsdZip, WritesAlignedStoredEntriesThatReadBack) {
    // A default-constructed writer has no path and IsValid is false, yet it still collects entries
    // for Serialize.
    UsdZipFileWriter writer;
    writer.AddBytes("model.usda", "#usda 1.0\n");
    writer.AddBytes("textures/a b.png", std::string(1000, 'x'));
    // An entry without bytes still has to get an aligned data offset, and its CRC-32 over zero
    // bytes is 0.
    writer.AddBytes("empty.txt", "");
    auto bytes = std::make_shared<const std::string>(writer.Serialize());
    std::string error;
    UsdZipFile zip = UsdZipFile::OpenFromMemory(bytes, &error);
    ASSERT_TRUE(zip.IsValid()) << error;
    std::vector<std::string> names;
    for (auto it = zip.begin(); it != zip.end(); ++it) {
        names.push_back(*it);
        auto info = it.GetFileInfo();
        EXPECT_EQ(info.dataOffset % 64, 0u) << *it;
        EXPECT_EQ(info.compressionMethod, 0);
        EXPECT_FALSE(info.encrypted);
        // The checksum is recomputed from the bytes GetFile points at, so a wrong dataOffset or
        // size shows up here as well as a wrong stored crc.
        EXPECT_EQ(info.crc, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(it.GetFile()),
                                                            static_cast<uInt>(info.size))));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"model.usda", "textures/a b.png", "empty.txt"}));
    EXPECT_EQ(std::string(zip.begin().GetFile(), 10), "#usda 1.0\n");

    // Save streams the same archive to its file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tsn_zip_save_" + std::to_string(::getpid()) + ".usdz")).string();
    UsdZipFileWriter saver = UsdZipFileWriter::CreateNew(path);
    saver.AddBytes("model.usda", "#usda 1.0\n");
    saver.AddBytes("textures/a b.png", std::string(1000, 'x'));
    saver.AddBytes("empty.txt", "");
    ASSERT_TRUE(saver.Save());
    std::ifstream saved(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // Equality byte for byte needs the same entries in the same order, and holds only if nothing
    // in the archive depends on the path. The saved file is removed first, so a mismatch leaves
    // nothing behind.
    EXPECT_EQ(file, *bytes);
}

// The package reaches its path only when complete: an abandoned or failed
// writer leaves neither a partial package nor its temporary file, and an
// earlier file at the path stays as it was.
TEST(UsdZip, SaveReplacesThePathOnlyWhenComplete) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tsn_zip_replace_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // One call makes both dir and a folder inside it; that folder later stands where a package
    // should go.
    fs::create_directories(dir / "folder.usdz");
    const std::string path = (dir / "pkg.usdz").string();
    std::ofstream(path) << "old";
    auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Names are sorted because directory_iterator gives them in no fixed order.
    auto entries = [&]() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before{"folder.usdz", "pkg.usdz"};
    {
        // The block ends without Save, so the destructor has to remove the temporary file before
        // the checks that follow.
        UsdZipFileWriter abandoned = UsdZipFileWriter::CreateNew(path);
        ASSERT_TRUE(abandoned);
        abandoned.AddBytes("a.usda", "#usda 1.0\n");
        // A file that cannot be read gives an empty name and leaves the writer usable.
        EXPECT_EQ(abandoned.AddFile((dir / "missing.png").string(), "missing.png"), "");
        EXPECT_EQ(entries().size(), 3u); // the temporary file beside the path
    }
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(read(path), "old");
    // A directory at the path: the rename fails and the temporary file goes.
    UsdZipFileWriter onDirectory = UsdZipFileWriter::CreateNew((dir / "folder.usdz").string());
    ASSERT_TRUE(onDirectory);
    onDirectory.AddBytes("a.usda", "#usda 1.0\n");
    EXPECT_FALSE(onDirectory.Save());
    EXPECT_EQ(entries(), before);
    // The parent folder does not exist, so the temporary file cannot be created and the writer is
    // invalid from the start.
    EXPECT_FALSE(UsdZipFileWriter::CreateNew((dir / "no/such/folder.usdz").string()));
    // Moved writers keep one temporary file between them.
    UsdZipFileWriter first = UsdZipFileWriter::CreateNew(path);
    UsdZipFileWriter second = std::move(first);
    // The moved-from writer must fail without touching the temporary file, which second now owns
    // and still has to rename.
    EXPECT_FALSE(first.Save());
    second.AddBytes("a.usda", "#usda 1.0\n");
    ASSERT_TRUE(second.Save());
    EXPECT_EQ(entries(), before);
    UsdZipFileWriter same;
    same.AddBytes("a.usda", "#usda 1.0\n");
    EXPECT_EQ(read(path), same.Serialize());
    fs::remove_all(dir);
}

TEST(UsdZip, RefusesDirectoriesOutsideTheArchive) {
    UsdZipFileWriter writer;
    writer.AddBytes("a.usda", "#usda 1.0\n");
    const std::string good = writer.Serialize();
    // The length 4 is explicit, and the search runs backwards because the end record closes the
    // archive.
    std::size_t eocd = good.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(eocd, std::string::npos);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int width;
    };
    // Each case overwrites one field of the end record; the values stay below the all-ones markers
    // that would send a reader to Zip64 records.
    const Case cases[] = {
        {"directory offset", eocd + 16, 0xFFFFFF00u, 4},
        {"directory size", eocd + 12, 0x7FFFFFFFu, 4},
        {"entry count", eocd + 10, 0xFFFEu, 2},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        // Zip fields are little-endian, so the low byte goes first: 0xFFFE with width 2 is written
        // as FE, then FF.
        for (int k = 0; k < c.width; ++k) bad[c.at + static_cast<std::size_t>(k)] = static_cast<char>((c.value >> (8 * k)) & 0xFF);
        std::string error;
        EXPECT_FALSE(UsdZipFile::OpenFromMemory(std::make_shared<const std::string>(bad), &error).IsValid()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // An entry whose size runs past the end.
    std::string bad = good;
    std::size_t central = good.find(std::string("PK\x01\x02", 4));
    // Offset 20 of a central header is the compressed size. Its bytes 0A 00 00 00 (10) become FF
    // FF 00 00 (65535), far more than this small archive holds.
    bad[central + 20] = '\xFF';
    bad[central + 21] = '\xFF';
    std::string error;
    EXPECT_FALSE(UsdZipFile::OpenFromMemory(std::make_shared<const std::string>(bad), &error).IsValid());
    // The message is checked too, so that a refusal for some other reason does not pass as the
    // range check.
    EXPECT_NE(error.find("outside the archive"), std::string::npos) << error;
    // Two bytes are shorter than any end record, so the search for one must cope with tiny input.
    EXPECT_FALSE(UsdZipFile::OpenFromMemory(std::make_shared<const std::string>("PK"), &error).IsValid());
}

} // namespace
} // namespace usdkit
