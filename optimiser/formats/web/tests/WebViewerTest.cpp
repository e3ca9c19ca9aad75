/*
 * Exports a one-triangle scene as a web viewer folder and checks what lands on disk: the viewer
 * files against the build directory, the layout of the environment image, and the scene through
 * the glTF validator where that is installed. The other tests block a sub-folder with a plain
 * file, or pass an empty folder name. Each test works in a scratch directory and captures the log,
 * where failed writes show up.
 */
#include "testsupport/CapturedLog.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ScratchDirectory.h"
#include "web/WebViewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tsnx {
namespace {

// A file that cannot be opened reads as an empty string, so two missing files would compare equal;
// the first test therefore requires viewer files to be non-empty before comparing them.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first: 80 00 00 00 in hex gives 128. The step through uint8_t matters
// where char is signed, since 0x80 would otherwise widen to 0xFFFFFF80. The caller must make sure
// that at + 3 is inside the string.
std::uint32_t u32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Paths relative to the export folder. The list repeats the one in writeWebViewerFiles, so a file
// added there is not checked until it is added here too.
const char* const kViewerFiles[] = {"index.html",  "scripts/viewer.js", "scripts/babylon.js", "scripts/pep.min.js",
                                    "images/environment.dds", "LICENSE.txt", "README.txt"};

// The validator's verdict on a written file ("errors 0" when clean); empty
// when node or the validator is not installed.
std::string validate(const std::string& file) {
    if (!std::filesystem::exists(std::filesystem::path(TSN_NODE_MODULES_DIR) / "gltf-validator") ||
        std::system("node --version > /dev/null 2>&1") != 0)
        return "";
    return test::commandOutput("NODE_PATH=" TSN_NODE_MODULES_DIR " node " TSN_GLTF_TEST_DIR "/validate_gltf.js '" + file + "'");
}

// The smallest scene with something to draw: one mesh of three corners, placed by a single child
// node. Material index 0 is set although the asset's material list is left as constructed.
Asset triangleAsset() {
    Asset asset;
    auto mesh = std::make_shared<Mesh>();
    const double positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->positions->append(positions, 9);
    const std::uint32_t corners[] = {0, 1, 2};
    mesh->indices.append(corners, 3);
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    Node child;
    child.meshIndex = 0;
    asset.root.children.push_back(child);
    return asset;
}

TEST(WebViewer, FolderHoldsTheViewerFilesAndTheSceneAndIsWrittenAgainIdentically) {
    test::ScratchDirectory dir("web_viewer");
    const std::string folder = dir.file("web");
    test::CapturedLog log;
    ASSERT_TRUE(exportWebScene(triangleAsset(), folder, nullptr)) << log.text();
    EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
    for (const char* file : kViewerFiles) {
        SCOPED_TRACE(file);
        const std::string written = readFile(folder + "/" + file);
        ASSERT_FALSE(written.empty());
        // The build directory keeps the files side by side, so only the last path component is
        // used: scripts/viewer.js is compared with viewer.js there.
        const std::string block = readFile(std::string(TSN_WEB_VIEWER_BUILD_DIR) + "/" +
                                           std::filesystem::path(file).filename().string());
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
        EXPECT_TRUE(written == block) << "the embedded bytes";
    }
    EXPECT_NE(readFile(folder + "/index.html").find("<title>Tessoran CLI 3D Viewer</title>\r\n"), std::string::npos);
    const std::string viewer = readFile(folder + "/scripts/viewer.js");
    // The script must keep its UTF-8 byte order mark and its CRLF line ends; a doubled carriage
    // return would mean the line ends were converted twice.
    EXPECT_EQ(viewer.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(viewer.find("\r\n"), std::string::npos);
    EXPECT_EQ(viewer.find("\r\r"), std::string::npos);
    EXPECT_NE(readFile(folder + "/scripts/babylon.js").find("GLTFFileLoader"), std::string::npos);
    EXPECT_NE(readFile(folder + "/LICENSE.txt").find("Apache License"), std::string::npos);

    const std::string dds = readFile(folder + "/images/environment.dds");
    ASSERT_GE(dds.size(), 128u);
    EXPECT_EQ(dds.substr(0, 4), "DDS ");
    EXPECT_EQ(u32(dds, 12), 128u); // height
    EXPECT_EQ(u32(dds, 16), 128u); // width
    EXPECT_EQ(u32(dds, 28), 8u);   // mip levels
    EXPECT_EQ(u32(dds, 84), 113u); // RGBA 16-bit float
    // Bit 0x200 marks a cube map and the six bits from 0x400 to 0x8000 one face each; together
    // they make 0xFE00.
    EXPECT_EQ(u32(dds, 112) & 0xFE00u, 0xFE00u) << "cube map with six faces";
    std::uint64_t texels = 0;
    for (int level = 0; level < 8; ++level) texels += std::uint64_t(128 >> level) * (128 >> level);
    // The levels run from 128 x 128 down to 1 x 1, 21845 texels a face. At 8 bytes a texel, six
    // faces take 1048560 bytes, and the 128 bytes of magic and header bring the file to 1048688.
    EXPECT_EQ(dds.size(), 128 + 6 * texels * 8);

    EXPECT_TRUE(std::filesystem::exists(folder + "/scene.data.bin"));
    const std::string verdict = validate(folder + "/scene.gltf");
    if (!verdict.empty()) {
        EXPECT_EQ(verdict, "errors 0\n");
    }

    std::vector<std::string> first;
    for (const char* file : {"scene.gltf", "scene.data.bin", "index.html", "images/environment.dds"})
        first.push_back(readFile(folder + "/" + file));
    // The second export goes into the folder that is already filled, so it also covers replacing
    // existing files.
    ASSERT_TRUE(exportWebScene(triangleAsset(), folder, nullptr));
    std::size_t i = 0;
    for (const char* file : {"scene.gltf", "scene.data.bin", "index.html", "images/environment.dds"})
        EXPECT_TRUE(readFile(folder + "/" + file) == first[i++]) << file;
}

TEST(WebViewer, AFolderThatCannotHoldScriptsFailsOnlyItsThreeFiles) {
    test::ScratchDirectory dir("web_blocked");
    // The temporary stream closes at the end of this statement, so the blocking file is on disk
    // before the export starts.
    std::ofstream(dir.file("scripts")) << "a file where the folder should be";
    test::CapturedLog log;
    writeWebViewerFiles(dir.path());
    std::size_t failures = 0;
    for (std::size_t at = log.text().find("Unable to write file"); at != std::string::npos;
         at = log.text().find("Unable to write file", at + 1))
        ++failures;
    EXPECT_EQ(failures, 3u) << log.text();
    EXPECT_NE(log.text().find("ERROR: Unable to write file \"" + dir.path() + "/scripts/viewer.js\": "), std::string::npos);
    for (const char* file : {"index.html", "images/environment.dds", "LICENSE.txt", "README.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(file))) << file;
}

TEST(WebViewer, EmptyFolderMeansTheCurrentOne) {
    test::ScratchDirectory dir("web_current");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    test::CapturedLog log;
    const bool ok = exportWebScene(triangleAsset(), "", nullptr);
    // The working directory belongs to the whole process, so it is put back before the ASSERT,
    // which would leave the test early on failure.
    std::filesystem::current_path(before);
    ASSERT_TRUE(ok) << log.text();
    EXPECT_TRUE(std::filesystem::exists(dir.file("scene.gltf")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("index.html")));
}

} // namespace
} // namespace tsnx
