/*
 * Tests the JSON text that writeExportMetadata puts beside an exported model, at the output path
 * plus ".export.json", and the MIME type given for a texture format word. One metadata object is
 * changed step by step: separate textures, embedded textures, then no images.
 */
#include "registry/ExportMetadataFile.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tsnx {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExportMetadataFile, ListsImagesCompactlyWithFileNamesOnlyForSeparateTextures) {
    test::ScratchDirectory dir("export_metadata");
    ExportMetadata metadata;
    metadata.outputPath = dir.file("out.gltf");
    // The values reappear in the expected text: 64 wide, 32 high, 3 channels, 217 bytes, and slot
    // 0 as "base color". The folder "tex/" is dropped.
    metadata.images.push_back({"tex/material0_basecolor.png", "image/png", 0, 64, 32, 3, 217});
    // An empty MIME type and a size of 0 are left out of the JSON, and slot 6 is written as
    // "unknown".
    metadata.images.push_back({"material0_displacement.png", "", 6, 8, 8, 1, 0});
    writeExportMetadata(metadata);
    EXPECT_EQ(readText(dir.file("out.gltf.export.json")),
              R"({"images":[{"channels":3,"compressedByteSize":217,"filename":"material0_basecolor.png","height":32,)"
              R"("mimetype":"image\/png","slot":"base color","width":64},)"
              R"({"channels":1,"filename":"material0_displacement.png","height":8,"slot":"unknown","width":8}]})");

    metadata.texturesEmbedded = true;
    metadata.outputPath = dir.file("out.glb");
    writeExportMetadata(metadata);
    EXPECT_EQ(readText(dir.file("out.glb.export.json")).find("filename"), std::string::npos);

    metadata.images.clear();
    // Writes to the same path again, so the earlier content has to be replaced.
    writeExportMetadata(metadata);
    EXPECT_EQ(readText(dir.file("out.glb.export.json")), "{}");
}

TEST(ExportMetadataFile, MimeTypesOfTextureFormatWords) {
    // Words match whole and in lower case only: "png8" and "PNG" both give an empty type.
    const std::pair<const char*, const char*> cases[] = {
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"ktx2", "image/ktx2"},
        {"ktx-basis-uastc", "image/ktx2"}, {"png8", ""}, {"PNG", ""}, {"", ""}};
    for (const auto& [word, mime] : cases) EXPECT_EQ(textureMimeType(word), mime) << word;
}

} // namespace
} // namespace tsnx
