// The web export's scene: the viewer files, then the asset as scene.gltf.
#include "gltf/GltfExport.h"
#include "settings/FileHelpers.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "web/WebViewer.h"

namespace tsnx {

bool exportWebScene(const Asset& asset, const std::string& folder, tsn::Metrics* metrics, ExportMetadata* metadata) {
    const std::string root = folder.empty() ? std::string(".") : folder;
    if (!tsnio::utils::ensureDirectory(root)) return false;
    if (!writeWebViewerFiles(root)) return false;
    const bool unlit = getBoolSetting(BoolSettingId::ExportUnlitMaterials)->value;
    return exportGLTF(asset, root + "/scene.gltf", root, false, unlit, GeoCompressionOptions(), metrics, nullptr, metadata);
}

} // namespace tsnx
