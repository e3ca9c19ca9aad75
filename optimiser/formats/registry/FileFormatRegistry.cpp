/*
 * Owns one instance of each model format and finds formats by file name or MIME type.
 * registerFileFormats has to run before the lookups, which otherwise walk an empty list and return
 * null. Both lookups lower-case their argument and return the first match in registration order.
 * The raw pointers handed out stay owned by the list and must not be deleted.
 */
#include "registry/FileFormatRegistry.h"
#include "registry/FileFormats.h"

#include <locale>
#include <memory>

namespace tsnx {
namespace {

// Formats live until the process ends; the registry is filled once on the
// main thread and only read afterwards.
std::vector<std::unique_ptr<IFileFormat>>& fileFormatRegistry() {
    static std::vector<std::unique_ptr<IFileFormat>> formats;
    return formats;
}

std::string lowerCased(std::string text) {
    const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
    // Converts one char at a time, so letters encoded in several bytes are not folded as a unit.
    for (char& c : text) c = facet.tolower(c);
    return text;
}

bool endsWith(const std::string& name, const std::string& suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a name shorter
    // than the suffix. For "a.stl" and ".stl" the comparison starts at 5 - 4 = 1.
    return suffix.size() <= name.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

void registerFileFormats() {
    auto& formats = fileFormatRegistry();
    if (!formats.empty()) return;
    formats.push_back(std::make_unique<FileFormat_GLTF>());
    formats.push_back(std::make_unique<FileFormat_GLB>());
    formats.push_back(std::make_unique<FileFormat_OBJ>());
    formats.push_back(std::make_unique<FileFormat_PLY>());
    formats.push_back(std::make_unique<FileFormat_STL>());
    formats.push_back(std::make_unique<FileFormat_CTM>());
    formats.push_back(std::make_unique<FileFormat_USDZ>());
    formats.push_back(std::make_unique<FileFormat_USD>());
    formats.push_back(std::make_unique<FileFormat_FBX>());
    formats.push_back(std::make_unique<FileFormat_X3D>());
    formats.push_back(std::make_unique<FileFormat_TSNCache>());
    formats.push_back(std::make_unique<FileFormat_STEP>());
    formats.push_back(std::make_unique<FileFormat_IGES>());
    formats.push_back(std::make_unique<FileFormat_JT>());
}

IFileFormat* findFileFormatByExtension(const std::string& name) {
    const std::string lower = lowerCased(name);
    for (const auto& format : fileFormatRegistry()) {
        for (const std::string& extension : format->extensions) {
            if (endsWith(lower, extension)) return format.get();
        }
    }
    return nullptr;
}

IFileFormat* findFileFormatByMimeType(const std::string& mimeType) {
    const std::string lower = lowerCased(mimeType);
    for (const auto& format : fileFormatRegistry()) {
        // Exact match against the mimeTypes set, not the descriptive mimeType field: "model/stl"
        // finds nothing although STL carries that text. Set entries must be lower case to be
        // found.
        if (format->mimeTypes.count(lower)) return format.get();
    }
    return nullptr;
}

void getFileFormats(std::vector<IFileFormat*>& out) {
    out.clear();
    for (const auto& format : fileFormatRegistry()) out.push_back(format.get());
}

} // namespace tsnx
