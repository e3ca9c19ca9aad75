/*
 * Tests the TSNCache format through real files in a scratch folder. The first test exports an
 * asset, compares the file byte for byte with test::saveToBytes, then looks the format up by a
 * mixed-case name and reads the file back. The others feed it paths and contents that have to
 * fail, and check the status code, the message, and that neither a partial file nor a changed
 * asset is left.
 */
#include "WorkshopFixture.h"

#include "registry/FileFormatRegistry.h"
#include "registry/FileFormats.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

// A private folder, removed with the object.
using Scratch = tsnx::test::ScratchDirectory;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CacheFileFormat, WritesTheLowerCaseExtensionAndReadsAnyCase) {
    const Scratch folder("cache_format_names");
    const fs::path dir = folder.path();
    FileFormat_TSNCache format;
    const Asset workshop = test::makeWorkshopAsset("absent.png");
    // The exporter takes a non-const asset, so it gets a copy and the untouched original stays the
    // reference for the expected bytes.
    Asset copy = workshop;
    ASSERT_EQ(format.exportFile(copy, dir.string(), (dir / "scene").string(), ".TSNCACHE", nullptr).code(), 0);
    ASSERT_TRUE(fs::exists(dir / "scene.tsncache"));
    EXPECT_EQ(fileBytes(dir / "scene.tsncache"), test::saveToBytes(workshop));

    registerFileFormats();
    // The renamed file has to be found by its mixed-case extension and opened under exactly that
    // name, which matters on a case-sensitive file system.
    fs::rename(dir / "scene.tsncache", dir / "Model.TSNCache");
    IFileFormat* found = findFileFormatByExtension((dir / "Model.TSNCache").string());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->formatType, FileFormatType::TSNCache);
    Asset loaded;
    ASSERT_EQ(found->importFile((dir / "Model.TSNCache").string(), loaded).code(), 0);
    EXPECT_EQ(test::saveToBytes(loaded), test::saveToBytes(workshop));
    EXPECT_EQ(found->importStream(loaded).code(), 4);
}

TEST(CacheFileFormat, FilesThatCannotBeOpenedOrWritten) {
    const Scratch folder("cache_format_errors");
    const fs::path dir = folder.path();
    FileFormat_TSNCache format;
    Asset asset = test::makeWorkshopAsset("absent.png");

    const std::string missing = (dir / "nosuch.tsncache").string();
    tsn::Status status = format.importFile(missing, asset);
    EXPECT_EQ(status.code(), 4);
    EXPECT_EQ(std::string(status.message()), "Cannot open TSNCache file \"" + missing + "\".");
    status = format.importFile(dir.string(), asset);
    EXPECT_EQ(status.code(), 4);

    // A base path below a regular file cannot be created.
    std::ofstream(dir / "plain") << "x";
    const std::string below = (dir / "plain" / "x").string();
    status = format.exportFile(asset, "", below, ".tsncache", nullptr);
    EXPECT_EQ(status.code(), 4);
    EXPECT_EQ(std::string(status.message()), "Cannot write TSNCache file \"" + below + ".tsncache\".");

    // A write that fails part-way (a full device) leaves no file behind.
    if (fs::exists("/dev/full")) {
        // On Linux this device accepts an open but fails each write for lack of space. The link
        // puts it under the name the exporter builds from base path and extension.
        fs::create_symlink("/dev/full", dir / "full.tsncache");
        status = format.exportFile(asset, "", (dir / "full").string(), ".tsncache", nullptr);
        EXPECT_EQ(status.code(), 4);
        // symlink_status looks at the link itself. A plain exists would follow it to the device,
        // and could not tell whether the link was removed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "full.tsncache")));
    }
}

TEST(CacheFileFormat, DamagedAndOutdatedFilesKeepTheCallersAsset) {
    const Scratch folder("cache_format_damaged");
    const fs::path dir = folder.path();
    FileFormat_TSNCache format;
    const std::string bytes = test::saveToBytes(test::makeWorkshopAsset("absent.png"));
    std::string outdated = bytes;
    // Only this one byte differs from a good file, and the expected code is 1, where the cut and
    // foreign contents give 4.
    outdated[41] = 8;
    struct Case {
        std::string content;
        int code;
    };
    for (const Case& c : {Case{bytes.substr(0, bytes.size() / 2), 4}, Case{outdated, 1}, Case{"not a cache", 4}}) {
        std::ofstream(dir / "c.tsncache", std::ios::binary) << c.content;
        Asset asset;
        // A marker in the caller's asset: it survives only if a failed import leaves that asset
        // alone.
        asset.copyright = "kept";
        EXPECT_EQ(format.importFile((dir / "c.tsncache").string(), asset).code(), c.code);
        EXPECT_EQ(asset.copyright, "kept");
    }
}

} // namespace
} // namespace tsnx
