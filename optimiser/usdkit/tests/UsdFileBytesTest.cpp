// Whole files for the readers: a mapped file holds exactly the bytes a plain
// read gives, and what is not a regular file is refused with the same reason.
#include "usdkit/FileBytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace usdkit {
namespace {

namespace fs = std::filesystem;

TEST(UsdFileBytes, MappedBytesMatchAPlainReadAndRefusalsKeepTheirReason) {
    const fs::path dir = fs::temp_directory_path() / ("tsn_usd_file_bytes_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string large(3 * 4096 + 17, '\0'); // not a whole number of pages
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case files[] = {{"empty.bin", ""}, {"one.bin", "x"}, {"large.bin", large}};
    for (const auto& c : files) {
        const std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        std::string error, read;
        std::shared_ptr<const FileBytes> file = FileBytes::open(path, error);
        ASSERT_TRUE(file) << c.name << ": " << error;
        ASSERT_TRUE(readWholeFile(path, read, error)) << c.name;
        EXPECT_EQ(file->bytes(), read) << c.name;
        EXPECT_EQ(file->bytes(), c.bytes) << c.name;
        // The bytes outlive the file's name.
        fs::remove(path);
        EXPECT_EQ(file->bytes(), c.bytes) << c.name << " after removal";
    }
    const std::string missing = (dir / "missing.bin").string();
    for (const std::string& path : {dir.string(), missing}) {
        std::string mapError, readError, ignored;
        EXPECT_FALSE(FileBytes::open(path, mapError)) << path;
        EXPECT_FALSE(readWholeFile(path, ignored, readError)) << path;
        EXPECT_EQ(mapError, readError) << path;
        EXPECT_EQ(mapError, "'" + path + "' is not a readable file.");
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace usdkit
