// The reader call and the steps every freshly read asset goes through.
#include "registry/FileFormatRegistry.h"
#include "settings/FileHelpers.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

namespace tsnx {
namespace {

bool setting(int id) { return getBoolSetting(id)->value; }

tsn::Status afterReading(const tsn::Status& read, const IFileFormat& format, Asset& asset) {
    if (read.code() != 0) return read;
    if (!postProcessImport(format, asset)) return tsn::Status(4, "Basic consistency checks failed.");
    return read;
}

} // namespace

tsn::Status importAsset(IFileFormat& format, const std::string& path, Asset& asset) {
    // A FIFO would block the reader forever, a device might never end.
    if (tsnio::utils::pathKind(path) == tsnio::utils::PathKind::Other) {
        return tsn::Status(4, "Cannot read \"" + path + "\": not a regular file.");
    }
    return afterReading(format.importFile(path, asset), format, asset);
}

tsn::Status importAssetFromStream(IFileFormat& format, Asset& asset) {
    return afterReading(format.importStream(asset), format, asset);
}

bool postProcessImport(const IFileFormat& format, Asset& asset) {
    if (setting(BoolSettingId::ImportDiscardUnusedUVs)) asset.discardUnusedUVSets();
    if (setting(BoolSettingId::ImportDiscardAnimations)) asset.removeSkinsAndAnimations();
    // glTF and cache files carry their alpha modes; other formats only colours.
    if (format.formatType != FileFormatType::GLB && format.formatType != FileFormatType::GLTF &&
        format.formatType != FileFormatType::TSNCache) {
        asset.detectTransparentMaterials();
    }
    for (Animation& animation : asset.animations) animation.removeRedundantKeyframes(Animation::kImportTolerances);
    for (const Asset::MeshPtr& mesh : asset.meshes) mesh->simplifyFaceMaterials();
    asset.assignDefaultMaterial();
    if (setting(BoolSettingId::ImportRotateZUp)) asset.root.rotateQuarterTurnX();
    return asset.checkAttributeSizes(!setting(BoolSettingId::GeneralDataConsistencyChecks), false);
}

} // namespace tsnx
