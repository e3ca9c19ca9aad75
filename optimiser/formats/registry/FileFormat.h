#pragma once
// One model file format: its display texts and capabilities, and the doors
// to its reader and writer. Readers fill a freshly constructed asset in
// place; writers receive a base path without extension and append their
// format's own extension.
#include "asset/Asset.h"
#include "base/Metrics.h"
#include "base/Status.h"

#include <cstdint>
#include <set>
#include <string>

namespace tsnx {

class IFileFormat {
public:
    virtual ~IFileFormat() = default;

    virtual tsn::Status importFile(const std::string& path, Asset& asset) = 0;
    // "Format doesn't support reading from stdin." unless the format reads
    // standard input.
    virtual tsn::Status importStream(Asset& asset);
    // extension: the one the user wrote, leading dot included, in its case.
    virtual tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                   const std::string& extension, tsn::Metrics* metrics) = 0;

    std::uint32_t formatType = 0;
    std::string name;
    std::string mimeType; // informative only
    std::string description;
    std::string notes;
    std::set<std::string> extensions; // lower case, leading dot
    std::set<std::string> mimeTypes;  // readable from standard input
    bool canImport = false;
    bool canImportFromStream = false;
    bool canExport = false;
};

// Format type codes the dispatch tests.
namespace FileFormatType {
enum : std::uint32_t { GLB = 1, GLTF = 2, OBJ = 3, TSNCache = 11 };
}

} // namespace tsnx
