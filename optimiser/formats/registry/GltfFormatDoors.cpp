// The doors of the GLTF and GLB formats to the glTF reader and writer.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "registry/ExportMetadataFile.h"
#include "registry/FileFormats.h"
#include "registry/ReadFailure.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

namespace tsnx {
namespace {

// The writer reports no more than a bool, so each failure gets the same text.
tsn::Status writeResult(bool ok) { return ok ? tsn::Status() : tsn::Status(4, "Writing file failed for unknown reason."); }
bool unlitMaterials() { return getBoolSetting(BoolSettingId::ExportUnlitMaterials)->value; }

// Writes the model and, when export:writeInfo is on, its metadata file.
tsn::Status exportModel(Asset& asset, const std::string& path, const std::string& directory, bool binary,
                        tsn::Metrics* metrics) {
    // Filled by the writer whether or not the setting is on. The metadata file is written only
    // after a successful export, so a failed model gets none.
    ExportMetadata metadata;
    if (!exportGLTF(asset, path, directory, binary, unlitMaterials(), GeoCompressionOptions(), metrics, nullptr, &metadata))
        return writeResult(false);
    if (getBoolSetting(BoolSettingId::ExportWriteInfo)->value) writeExportMetadata(metadata);
    return writeResult(true);
}

} // namespace

tsn::Status FileFormat_GLTF::importFile(const std::string& path, Asset& asset) {
    // Kept as a statement of its own: C++ does not fix the order in which arguments are evaluated,
    // so inside the readResult call the count could be taken after the reader had logged.
    const std::uint64_t errors = errorsBeforeReading();
    return readResult(importGLTF(path, asset, false), errors, path);
}

tsn::Status FileFormat_GLTF::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                        const std::string&, tsn::Metrics* metrics) {
    // basePath comes without an extension, and the extension argument is ignored.
    return exportModel(asset, basePath + ".gltf", directory, false, metrics);
}

tsn::Status FileFormat_GLB::importFile(const std::string& path, Asset& asset) {
    const std::uint64_t errors = errorsBeforeReading();
    // The path is empty when importStream calls this; readResult then speaks of standard input
    // instead of quoting a file name.
    return readResult(importGLTF(path, asset, true), errors, path);
}

tsn::Status FileFormat_GLB::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string&, tsn::Metrics* metrics) {
    return exportModel(asset, basePath + ".glb", directory, true, metrics);
}

} // namespace tsnx
