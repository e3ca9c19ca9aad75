// The doors of the GLTF and GLB formats to the glTF reader and writer.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "registry/FileFormats.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

namespace tsnx {
namespace {

tsn::Status readResult(bool ok) { return ok ? tsn::Status() : tsn::Status(4, "Reading file failed for unknown reason."); }
tsn::Status writeResult(bool ok) { return ok ? tsn::Status() : tsn::Status(4, "Writing file failed for unknown reason."); }
bool unlitMaterials() { return getBoolSetting(BoolSettingId::ExportUnlitMaterials)->value; }

} // namespace

tsn::Status FileFormat_GLTF::importFile(const std::string& path, Asset& asset) {
    return readResult(importGLTF(path, asset, false));
}

tsn::Status FileFormat_GLTF::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                        const std::string&, tsn::Metrics*) {
    return writeResult(exportGLTF(asset, basePath + ".gltf", directory, false, unlitMaterials()));
}

tsn::Status FileFormat_GLB::importFile(const std::string& path, Asset& asset) {
    return readResult(importGLTF(path, asset, true));
}

tsn::Status FileFormat_GLB::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string&, tsn::Metrics*) {
    return writeResult(exportGLTF(asset, basePath + ".glb", directory, true, unlitMaterials()));
}

} // namespace tsnx
