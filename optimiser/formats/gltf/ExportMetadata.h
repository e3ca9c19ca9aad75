#pragma once
// What a model writer records about the texture images it wrote, for the
// export metadata file ("<model>.export.json") the format registry writes.
#include <cstdint>
#include <string>
#include <vector>

namespace tsnx {

struct ExportImageInfo {
    std::string path; // the written texture file, or its name inside the model
    std::string mimeType;
    std::int32_t kind = 0; // ExportTextureKind
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t channels = 0;
    std::uint64_t compressedByteSize = 0; // 0 when unknown
};

struct ExportMetadata {
    std::string outputPath; // nothing is written when empty
    bool texturesEmbedded = false;
    std::vector<ExportImageInfo> images;
};

// "image/jpeg", "image/png" or "image/ktx2" for a texture format word or
// extension without its dot (case-sensitive); "" for anything else.
std::string textureMimeType(const std::string& word);

} // namespace tsnx
