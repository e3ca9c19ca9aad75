// The USD and USDZ export entries: a prepared copy of the asset written as
// one layer (the text encoding) with its texture files, and for USDZ packed
// with them into a stored, 64-byte-aligned archive.
#include "asset/Asset.h"
#include "asset/AssetWarnings.h"
#include "gltf/NonFiniteNumber.h"
#include "material/Material.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "settings/TempFolder.h"
#include "usd/UsdExport.h"
#include "usd/UsdExportRecords.h"
#include "usd/UsdFormat.h"
#include "usdkit/ZipFile.h"

namespace tsnx {

using namespace usdkit;

namespace {

// The layer goes to its file, or into layerBytes when given (a package's
// layer, which needs no file of its own).
bool writeLayer(const Asset& source, const std::string& path, const std::string& folder, bool binary, UsdExportFiles* files,
                ExportMetadata* metadata, std::string* layerBytes) {
    if (!registerUsdPlugins()) return false;
    const std::string layerName = path + (binary ? "c" : "a");
    logInfo(4) << "Writing USD file '" << layerName << "'." << std::endl;
    if (files) files->layerFiles.push_back(layerName);
    const SdfFileFormat* format = SdfFileFormat::FindById(binary ? UsdUsdcFileFormatTokens->Id.GetString()
                                                                 : UsdUsdaFileFormatTokens->Id.GetString());
    SdfLayerRefPtr layer = format ? SdfLayer::CreateAnonymous("root") : nullptr;
    UsdStageRefPtr stage = layer ? UsdStage::Open(layer, UsdStage::LoadAll) : nullptr;
    if (!stage) {
        logError(1) << "USD export: unable to create stage for anonymous layer." << std::endl;
        return false;
    }
    // Checked before the copy, which (like the preparation and the scene's
    // node walk) recurses once per level.
    if (!usdNodeTreeFits(source.root)) {
        logError(1) << "USD export: node hierarchy is too deep." << std::endl;
        return false;
    }
    Asset copy;
    copy.deepCopy(source);
    for (auto& material : copy.materials)
        if (material->hasTransmission()) material->convertTransmission();
    const double scaling = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    if (!(scaling == 1.0)) copy.scale(scaling);
    copy.validateMeshes(false);
    if (getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder)->value) copy.optimizeVertexCache();
    copy.removeEmptyMeshes();
    copy.removeUnreferencedMaterials(false);
    // The numbers as they will be written (scaled), checked before the
    // texture files and the layer are.
    try {
        requireFiniteUsdNumbers(copy);
    } catch (const NonFiniteNumber& e) {
        logError(1) << "USD export: the asset holds a number that is not finite (" << e.what() << ")." << std::endl;
        return false;
    }
    UsdExportContext context;
    context.asset = &copy;
    context.emptySubtreeNodes = copy.emptyNodeIds();
    context.materials = writeUsdMaterials(copy, stage, folder, context.materialSubsetNames, files, metadata);
    writeUsdScene(copy, stage, context);
    std::string exportPath = layerName;
    if (files && !folder.empty()) exportPath = folder + "/" + layerName;
    const bool written =
        layerBytes ? stage->GetRootLayer()->Encode(exportPath, *layerBytes) : stage->GetRootLayer()->Export(exportPath);
    if (!written) {
        logError(1) << "USD export: unknown USD export issue." << std::endl;
        return false;
    }
    return true;
}

} // namespace

bool exportUSD(const Asset& asset, const std::string& path, const std::string& folder, bool binary, UsdExportFiles* files,
               ExportMetadata* metadata) {
    try {
        return writeLayer(asset, path, folder, binary, files, metadata, nullptr);
    } catch (const std::exception& e) {
        logError(1) << "USD export: unknown USD issue." << e.what() << std::endl;
        return false;
    }
}

bool exportUSDZ(const Asset& asset, const std::string& path, ExportMetadata* metadata) {
    try {
        warnIfMegabyteCompacted(asset);
        logInfo(4) << "Writing USDZ file '" << path << "'." << std::endl;
        auto folder = tsnio::utils::TempFolder::create();
        if (!folder) {
            logError(1) << "Failed to create a temporary folder to pack USDZ in." << std::endl;
            return false;
        }
        UsdExportFiles files;
        if (metadata) metadata->outputPath = path;
        // The package's root layer is a crate ("root.usdc"), packed from
        // memory; its textures are written to the folder and packed from there.
        std::string layerBytes;
        if (!writeLayer(asset, "root.usd", folder->filePath(), true, &files, metadata, &layerBytes)) return false;
        logInfo(4) << "Successfully wrote USD file 'root.usd'." << std::endl;
        // The package goes to a temporary file beside the path and replaces
        // it only when complete; a failure leaves no partial package.
        auto cannotWrite = [&]() {
            logError(1) << "Cannot write USDZ file '" << path << "'." << std::endl;
            return false;
        };
        UsdZipFileWriter writer = UsdZipFileWriter::CreateNew(path);
        if (!writer) return cannotWrite();
        writer.AddBytes(files.layerFiles.front(), std::move(layerBytes));
        for (const auto& entry : files.textureFiles) {
            std::string full = folder->filePath().empty() ? entry : folder->filePath(entry);
            if (writer.AddFile(full, entry).empty()) return cannotWrite();
        }
        if (!writer.Save()) return cannotWrite();
        return true;
    } catch (const std::exception& e) {
        logError(1) << "USD export: unknown USD issue." << e.what() << std::endl;
        return false;
    }
}

} // namespace tsnx
