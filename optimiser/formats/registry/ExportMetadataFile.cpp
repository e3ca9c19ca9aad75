/*
 * Collects the image descriptions in a JSON object and writes it as one string to a file beside
 * the model. Without images the object stays empty and the file contains just {}.
 */
#include "registry/ExportMetadataFile.h"

#include <picojson.h>

#include <cstdio>

namespace tsnx {
namespace {

// The kind is the position in the table, so the order of the names must match the kind values.
// Kind 13 is the last; -1 or 14 gives "unknown".
const char* slotName(std::int32_t kind) {
    static const char* const names[] = {"base color", "metallic",  "roughness", "emissive", "normal",
                                        "occlusion",  "unknown",   "normal displacement", "metallic+roughness",
                                        "metallic+roughness+occlusion", "diffuse", "specular", "glossiness",
                                        "specular+glossiness"};
    return kind >= 0 && kind < 14 ? names[kind] : "unknown";
}

std::string fileNameOf(const std::string& path) {
    // Keeps what follows the last slash: "out/a.png" becomes "a.png".
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void writeExportMetadata(const ExportMetadata& metadata) {
    if (metadata.outputPath.empty()) return;
    picojson::object top;
    if (!metadata.images.empty()) {
        picojson::array images;
        for (const ExportImageInfo& info : metadata.images) {
            picojson::object image;
            // Embedded textures have no file of their own to name.
            if (!metadata.texturesEmbedded) image["filename"] = picojson::value(fileNameOf(info.path));
            image["width"] = picojson::value(double(info.width));
            image["height"] = picojson::value(double(info.height));
            image["channels"] = picojson::value(double(info.channels));
            image["slot"] = picojson::value(std::string(slotName(info.kind)));
            if (!info.mimeType.empty()) image["mimetype"] = picojson::value(info.mimeType);
            // A size of 0 leaves the key out. Numbers are converted because picojson stores them
            // as double.
            if (info.compressedByteSize != 0) image["compressedByteSize"] = picojson::value(double(info.compressedByteSize));
            images.push_back(picojson::value(image));
        }
        top["images"] = picojson::value(images);
    }
    const std::string text = picojson::value(top).serialize();
    std::FILE* file = std::fopen((metadata.outputPath + ".export.json").c_str(), "w");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

} // namespace tsnx
