// The USD and USDZ import entries: registration, layer and stage, prim tree,
// conversion, binding resolution, scaling to metres and clean-up. A USDZ
// package is unpacked into a temporary folder that the asset keeps.
#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "settings/Logging.h"
#include "settings/TempFolder.h"
#include "usd/UsdFormat.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/ZipFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace tsnx {

bool writeFileBytes(const std::string& path, const char* data, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data, static_cast<std::streamsize>(size));
    return out.good();
}

bool extractUsdzEntry(UsdzEntry& entry, tsnio::utils::TempFolder& folder) {
    entry.path = folder.filePath(entry.name);
    return writeFileBytes(entry.path, entry.data, entry.size);
}

namespace {

// An archive name that stays inside the folder: relative, without "..".
bool safeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(name))
        if (part == "..") return false;
    return name.back() != '/';
}

// The layer at path, or, when bytes is given, the layer those bytes hold
// under that path (a package's root layer, read where it was unpacked).
bool importLayer(const std::string& path, const UsdzEntry* bytes, Asset& asset) {
    if (!registerUsdPlugins()) return false;
    usdkit::SdfLayerRefPtr layer = bytes ? usdkit::SdfLayer::OpenFromMemory(bytes->data, bytes->size, path)
                                         : usdkit::SdfLayer::FindOrOpen(path);
    if (!layer) {
        logError(1) << "Failed to open '" << path << "' as USD." << std::endl;
        return false;
    }
    {
        UsdPrimTree tree;
        tree.stage = usdkit::UsdStage::Open(layer, usdkit::UsdStage::LoadAll);
        if (!tree.stage) return false;
        UsdPrimTree::build(tree, layer);
        std::string parent = std::filesystem::path(path).parent_path().string();
        if (!parent.empty()) tree.baseDirectory = parent;
        UsdImportContext context;
        context.startTimeCode = tree.stage->GetStartTimeCode();
        context.hasAnimation = tree.stage->GetEndTimeCode() > context.startTimeCode;
        convertUsdScene(context, tree, asset);
        for (auto& mesh : asset.meshes)
            if (mesh && mesh->nonTriangular == 0) mesh->polygonIds.clear();
        double metersPerUnit = usdkit::UsdGeomGetStageMetersPerUnit(tree.stage.get());
        if (!(metersPerUnit == 1.0)) asset.scale(metersPerUnit);
    }
    asset.removeUnreferencedMaterials(true);
    return true;
}

} // namespace

bool importUSD(const std::string& path, Asset& asset) {
    try {
        return importLayer(path, nullptr, asset);
    } catch (const std::exception& e) {
        logError(1) << "USD import: unknown USD issue." << e.what() << std::endl;
        return false;
    }
}

bool importUSDZ(const std::string& path, Asset& asset) {
    try {
        auto folder = tsnio::utils::TempFolder::create();
        if (!folder) {
            logError(1) << "Failed to create a temporary folder to unpack USDZ to." << std::endl;
            return false;
        }
        if (!registerUsdPlugins()) return false;
        usdkit::UsdZipFile zip = usdkit::UsdZipFile::Open(path);
        if (!zip.IsValid()) return false;
        std::vector<UsdzEntry> entries;
        for (auto it = zip.begin(); it != zip.end(); ++it) {
            auto info = it.GetFileInfo();
            if (info.compressionMethod != 0 || info.encrypted) continue;
            if (!safeEntryName(*it)) {
                logWarning(1) << "Skipping the USDZ entry '" << *it << "': its name leaves the package." << std::endl;
                continue;
            }
            entries.push_back({*it, it.GetFile(), info.size, ""});
        }
        if (entries.empty()) return false;
        UsdzEntry* chosen = nullptr;
        std::size_t layerCount = 0;
        for (auto& entry : entries) {
            std::string last = std::filesystem::path(entry.name).filename().string();
            std::size_t dot = last.rfind('.');
            std::string extension = dot == std::string::npos ? "" : last.substr(dot);
            if (extension == ".usdc" || extension == ".usd" || extension == ".usda") {
                ++layerCount;
                if (!chosen) chosen = &entry;
            }
        }
        if (!chosen) {
            for (auto& entry : entries) extractUsdzEntry(entry, *folder);
            logError(1) << "USDZ file does not contain a usdc file." << std::endl;
            return false;
        }
        // The root layer is read from the package's bytes. It is written out
        // only when other layers of the package could refer to it; the
        // textures and other files are always unpacked, for their readers.
        for (auto& entry : entries) {
            if (&entry == chosen && layerCount == 1) entry.path = folder->filePath(entry.name);
            else extractUsdzEntry(entry, *folder);
        }
        asset.sourcePackage = folder;
        return importLayer(chosen->path, chosen, asset);
    } catch (const std::exception& e) {
        logError(1) << "USD import: unknown USD issue." << e.what() << std::endl;
        return false;
    }
}

} // namespace tsnx
