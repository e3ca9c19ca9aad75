// Reading and writing the cache file of the registry's cache format.
#include "cache/AssetCache.h"
#include "registry/FileFormats.h"

#include <filesystem>
#include <fstream>

namespace tsnx {

tsn::Status FileFormat_TSNCache::importFile(const std::string& path, Asset& asset) {
    const tsn::Status cannotOpen(tsn::Status::Error, "Cannot open TSNCache file \"" + path + "\".");
    std::filebuf file;
    if (!file.open(path, std::ios::in | std::ios::binary)) return cannotOpen;
    // The error_code overload reports a failure here instead of throwing.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return cannotOpen;
    return readAssetCache(file, size, asset);
}

tsn::Status FileFormat_TSNCache::exportFile(Asset& asset, const std::string&, const std::string& basePath,
                                            const std::string&, tsn::Metrics*) {
    const std::string path = basePath + ".tsncache";
    const tsn::Status cannotWrite(tsn::Status::Error, "Cannot write TSNCache file \"" + path + "\".");
    std::filebuf file;
    if (!file.open(path, std::ios::out | std::ios::binary | std::ios::trunc)) return cannotWrite;
    bool written = true;
    // Standard exceptions become a status, so a failed save still reaches the close and the
    // removal below.
    try {
        saveAssetArchive(asset, file);
    } catch (const std::exception&) {
        written = false;
    }
    try {
        // Closing flushes the buffered bytes, so a full disk may show up only here. It also has to
        // come before the removal, which some platforms refuse for an open file.
        if (!file.close()) written = false;
    } catch (const std::exception&) {
        written = false;
    }
    if (written) return tsn::Status();
    std::error_code ignored;
    // Removes the incomplete file. A failure to do so is ignored, so the caller still gets the
    // write error.
    std::filesystem::remove(path, ignored);
    return cannotWrite;
}

} // namespace tsnx
