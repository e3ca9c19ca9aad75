// Unpacking USDZ packages: entry names that would leave the temporary folder
// or overwrite another entry are skipped, entries that cannot be written are
// reported, and the import goes on with what is left.
#include "asset/Asset.h"
#include "settings/TempFolder.h"
#include "testsupport/CapturedLog.h"
#include "usd/UsdFormat.h"
#include "usdkit/ZipFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string unsafeWarning(const std::string& name) {
    return "USDZ entry '" + name + "' has an unsafe name and is skipped.";
}

std::string unpackWarning(const std::string& name) { return "USDZ entry '" + name + "' could not be unpacked."; }

TEST(UsdzEntryNames, OnlyNamesInsideTheFolderAreSafe) {
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"root.usdc", true},
        {"textures/a.png", true},
        {"./a.png", true},
        {"a..b.png", true},
        {"...", true},
        {"a//b.png", true},
        {"../evil.png", false},
        {"/evil.png", false},
        {"a/../../evil.png", false},
        {"a/..", false},
        {"..", false},
        {"textures\\a.png", false},
        {"..\\evil.png", false},
        {std::string("a\0.png", 6), false},
        {"C:evil.png", false},
        {"c:/evil.png", false},
        {"", false},
        {".", false},
        {"./", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeUsdzEntryName(c.name), c.safe) << '"' << c.name << '"';
    EXPECT_EQ(normalizeUsdzEntryName("./a//b/./c.png"), "a/b/c.png");
}

class UsdzUnpack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1); }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tsn-usdz-unpack-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    fs::path dir;
};

const char* kLayer = "#usda 1.0\n(\n    metersPerUnit = 1\n)\ndef Xform \"Kept\" {}\n";

TEST_F(UsdzUnpack, UnsafeDuplicateAndUnwritableEntriesAreSkippedAndTheImportGoesOn) {
    usdkit::UsdZipFileWriter writer;
    writer.AddBytes("../first.usda", "#usda 1.0\ndef Xform \"Escaped\" {}\n"); // never the chosen layer
    writer.AddBytes("root.usda", kLayer);
    writer.AddBytes("../evil.png", "evil");
    writer.AddBytes("/evil.png", "evil");
    writer.AddBytes("tex/a.png", "first");
    writer.AddBytes("tex/a.png", "second");   // the same name again
    writer.AddBytes("./tex//a.png", "third"); // the same file by another spelling
    writer.AddBytes("tex", "a file where a folder is");
    writer.AddBytes("x", "a file");
    writer.AddBytes("x/b.png", "below a file");
    writer.AddBytes("folder/", "");      // a folder entry: nothing to write, no message
    writer.AddBytes("other.usda", kLayer); // a second layer: the chosen one is written out too
    const std::string package = write("p.usdz", writer.Serialize());

    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importUSDZ(package, asset)) << log.text();
    const std::string text = log.text();
    ASSERT_EQ(asset.root.children.size(), 1u);
    EXPECT_EQ(asset.root.children[0].name, "Kept");

    for (const char* name : {"../first.usda", "../evil.png", "/evil.png", "./tex//a.png"})
        EXPECT_EQ(countOf(text, unsafeWarning(name)), 1u) << name << "\n" << text;
    EXPECT_EQ(countOf(text, unsafeWarning("tex/a.png")), 1u) << text; // the second one only
    EXPECT_EQ(countOf(text, unpackWarning("tex")), 1u) << text;
    EXPECT_EQ(countOf(text, unpackWarning("x/b.png")), 1u) << text;
    EXPECT_EQ(countOf(text, "WARNING:"), 7u) << text;
    EXPECT_EQ(text.find("ERROR:"), std::string::npos) << text;

    // The first entry of a name is the one on disk; nothing lies beside the folder.
    auto folder = std::static_pointer_cast<tsnio::utils::TempFolder>(asset.sourcePackage);
    ASSERT_TRUE(folder);
    const fs::path unpacked = folder->filePath();
    EXPECT_EQ(readFile(unpacked / "tex" / "a.png"), "first");
    EXPECT_EQ(readFile(unpacked / "x"), "a file");
    EXPECT_EQ(readFile(unpacked / "root.usda"), kLayer);
    EXPECT_FALSE(fs::exists(unpacked / "folder"));
    for (const auto& entry : fs::directory_iterator(unpacked.parent_path()))
        EXPECT_TRUE(fs::is_directory(entry.path())) << entry.path();
    EXPECT_FALSE(fs::exists("/evil.png"));
}

TEST_F(UsdzUnpack, PackageOfUnsafeNamesOnlyFailsWithTheirWarnings) {
    usdkit::UsdZipFileWriter writer;
    writer.AddBytes("/root.usda", kLayer);
    writer.AddBytes("C:root.usda", kLayer);
    // A name cannot forge a log line: control bytes are printed as \xNN.
    writer.AddBytes(std::string("../x\nWARNING: forged\0.usda", 26), kLayer);
    Asset asset;
    test::CapturedLog log;
    EXPECT_FALSE(importUSDZ(write("u.usdz", writer.Serialize()), asset));
    EXPECT_EQ(countOf(log.text(), unsafeWarning("/root.usda")), 1u) << log.text();
    EXPECT_EQ(countOf(log.text(), unsafeWarning("C:root.usda")), 1u) << log.text();
    EXPECT_EQ(countOf(log.text(), unsafeWarning("../x\\x0aWARNING: forged\\x00.usda")), 1u) << log.text();
    EXPECT_EQ(countOf(log.text(), "WARNING:"), 4u) << log.text();
    EXPECT_TRUE(asset.root.children.empty());
}

// The only layer of a package is read from the package itself; a folder in
// its name that cannot be made does not stop it.
TEST_F(UsdzUnpack, OnlyLayerBelowAnUnmakeableFolderIsStillRead) {
    usdkit::UsdZipFileWriter writer;
    writer.AddBytes("scene", "a file");
    writer.AddBytes("scene/root.usda", kLayer);
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importUSDZ(write("s.usdz", writer.Serialize()), asset)) << log.text();
    ASSERT_EQ(asset.root.children.size(), 1u);
    EXPECT_EQ(asset.root.children[0].name, "Kept");
}

} // namespace
} // namespace tsnx
