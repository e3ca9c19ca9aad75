// The USD and USDZ import entries: registration, layer and stage, prim tree,
// conversion, binding resolution, scaling to metres and clean-up. A USDZ
// package is unpacked into a temporary folder that the asset keeps.
#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "settings/Logging.h"
#include "settings/MemoryBound.h"
#include "settings/TempFolder.h"
#include "usd/UsdFormat.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/GeomSchemas.h"
#include "usdkit/ZipFile.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace tsnx {

bool writeFileBytes(const std::string& path, const char* data, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data, static_cast<std::streamsize>(size));
    return out.good();
}

namespace {

// The path of an entry inside the folder, with the folders its name holds
// made; empty when one of them cannot be made (it exists as a file,
// unpacked from another entry).
std::string makeEntryPath(tsnio::utils::TempFolder& folder, const std::string& name) {
    try {
        return folder.filePath(name);
    } catch (const std::filesystem::filesystem_error&) {
        return {};
    }
}

} // namespace

bool extractUsdzEntry(UsdzEntry& entry, tsnio::utils::TempFolder& folder) {
    entry.path = makeEntryPath(folder, entry.name);
    return !entry.path.empty() && writeFileBytes(entry.path, entry.data, entry.size);
}

std::string normalizeUsdzEntryName(const std::string& name) {
    std::string normal;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos) end = name.size();
        std::string_view element(name.data() + begin, end - begin);
        if (!element.empty() && element != ".") {
            if (!normal.empty()) normal += '/';
            normal += element;
        }
        begin = end + 1;
    }
    return normal;
}

bool isSafeUsdzEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (name.size() >= 2 && std::isalpha(first) && name[1] == ':') return false;
    const std::string normal = normalizeUsdzEntryName(name);
    if (normal.empty()) return false; // names no file: "", ".", "./"
    return ("/" + normal + "/").find("/../") == std::string::npos;
}

namespace {

// An entry name as the warnings print it: the package decides the name, so
// control bytes (a line feed could forge a log line) are shown as \xNN.
std::string printableEntryName(const std::string& name) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

void warnUnsafeEntry(const std::string& name) {
    logWarning(1) << "USDZ entry '" << printableEntryName(name) << "' has an unsafe name and is skipped." << std::endl;
}

// Unpacks the entry; a failure is reported and the import goes on.
void unpackEntry(UsdzEntry& entry, tsnio::utils::TempFolder& folder) {
    if (!extractUsdzEntry(entry, folder))
        logWarning(1) << "USDZ entry '" << printableEntryName(entry.name) << "' could not be unpacked." << std::endl;
}

// The triangles the stage's meshes give: a face of n corners n - 2, a mesh
// without counts one per three corners. Counted from the arrays' sizes, so
// that the geometry of a composed scene is known before any of it is built.
std::uint64_t composedTriangles(const UsdPrimTree& tree) {
    std::uint64_t triangles = 0;
    for (const UsdPrimTree::Node& node : tree.nodes) {
        if (!node.prim.IsValid() || !node.prim.IsA<usdkit::UsdGeomMesh>()) continue;
        const usdkit::UsdGeomMesh mesh = usdkit::UsdGeomMesh::Get(tree.stage.get(), node.prim.GetPath());
        const std::uint64_t corners = mesh.GetFaceVertexIndicesAttr().GetNumberCount();
        const std::uint64_t faces = mesh.GetFaceVertexCountsAttr().GetNumberCount();
        triangles += faces == 0 ? corners / 3 : corners > 2 * faces ? corners - 2 * faces : 0;
    }
    return triangles;
}

// The layer at path, or, when bytes is given, the layer those bytes hold
// under that path (a package's root layer, read where it was unpacked);
// owner keeps the bytes alive while the layer lives, so that its large
// arrays are read where they are.
bool importLayer(const std::string& path, const UsdzEntry* bytes, const std::shared_ptr<const void>& owner,
                 Asset& asset, std::string* reason) {
    if (!registerUsdPlugins(reason)) return false;
    usdkit::SdfLayerRefPtr layer = bytes ? usdkit::SdfLayer::OpenFromMemory(owner, bytes->data, bytes->size, path)
                                         : usdkit::SdfLayer::FindOrOpen(path);
    if (!layer) return reportUsdFailure(reason, "Failed to open '" + path + "' as USD.");
    {
        UsdPrimTree tree;
        tree.stage = usdkit::UsdStage::Open(layer, usdkit::UsdStage::LoadAll);
        if (!tree.stage) return reportUsdFailure(reason, "Failed to open '" + path + "' as USD.");
        if (!UsdPrimTree::build(tree, layer)) return reportUsdFailure(reason, "USD import: prim hierarchy is too deep.");
        // A layout that names one asset many times composes each copy as a
        // mesh of its own; beyond what memory holds, it is refused here.
        const std::uint64_t triangles = composedTriangles(tree);
        const std::uint64_t limit = tsnio::utils::maxComposedTriangles();
        if (triangles > limit)
            return reportUsdFailure(
                reason, "USD import: the stage composes " + std::to_string(triangles) + " triangles, more than the " +
                            std::to_string(limit) + " this machine's memory holds for this run " +
                            tsnio::utils::memoryBoundFigures() + "; nothing is imported.");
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

bool importUSD(const std::string& path, Asset& asset, std::string* reason) {
    try {
        return importLayer(path, nullptr, nullptr, asset, reason);
    } catch (const std::exception& e) {
        return reportUsdFailure(reason, std::string("USD import: unknown USD issue.") + e.what());
    }
}

bool importUSDZ(const std::string& path, Asset& asset, std::string* reason) {
    try {
        auto folder = tsnio::utils::TempFolder::create();
        if (!folder) return reportUsdFailure(reason, "Failed to create a temporary folder to unpack USDZ to.");
        if (!registerUsdPlugins(reason)) return false;
        usdkit::UsdZipFile zip = usdkit::UsdZipFile::Open(path);
        // The package's own fault has been reported by the USD layer.
        if (!zip.IsValid()) return reportUsdFailure(reason, "Failed to open '" + path + "' as USDZ.");
        std::vector<UsdzEntry> entries;
        // Names already taken, as written to disk ("a//b" and "./a/b" name
        // the file "a/b" too), so a later entry cannot overwrite an earlier one.
        std::set<std::string> taken;
        std::size_t unreadable = 0;
        for (auto it = zip.begin(); it != zip.end(); ++it) {
            auto info = it.GetFileInfo();
            const std::string& name = *it;
            // A package's entries are stored as they are; one compressed or
            // encrypted is skipped with the reason, so that a missing layer
            // or texture is not a riddle.
            if (info.compressionMethod != 0 || info.encrypted) {
                ++unreadable;
                logWarning(1) << "USDZ entry '" << printableEntryName(name) << "' is skipped: it is "
                              << (info.encrypted ? "encrypted" : "compressed")
                              << ", and the entries of a USDZ package must be stored without compression or encryption."
                              << std::endl;
                continue;
            }
            // A folder entry holds no file; the folders come from the file names.
            if (!name.empty() && name.back() == '/' && info.size == 0) continue;
            if (!isSafeUsdzEntryName(name) || !taken.insert(normalizeUsdzEntryName(name)).second) {
                warnUnsafeEntry(name);
                continue;
            }
            entries.push_back({name, it.GetFile(), info.size, ""});
        }
        if (entries.empty()) {
            if (zip.entries().empty())
                return reportUsdFailure(reason, "USDZ file '" + path + "' is empty: it holds no entries.");
            if (unreadable > 0)
                return reportUsdFailure(reason, "USDZ file '" + path +
                                                    "' holds no entry that can be read: its entries must be stored "
                                                    "without compression or encryption.");
            return reportUsdFailure(reason, "USDZ file '" + path + "' holds no entry that can be read.");
        }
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
            for (auto& entry : entries) unpackEntry(entry, *folder);
            return reportUsdFailure(reason, "USDZ file does not contain a usdc file.");
        }
        // The root layer is read from the package's bytes. It is written out
        // only when other layers of the package could refer to it; the
        // textures and other files are always unpacked, for their readers.
        for (auto& entry : entries) {
            if (&entry == chosen && layerCount == 1) entry.path = makeEntryPath(*folder, entry.name);
            else unpackEntry(entry, *folder);
        }
        // A layer whose folder cannot be made is still read from the
        // package, under the path it would have had.
        if (chosen->path.empty())
            chosen->path = (std::filesystem::path(folder->filePath()) / chosen->name).string();
        asset.sourcePackage = folder;
        return importLayer(chosen->path, chosen, zip.bytesOwner(), asset, reason);
    } catch (const std::exception& e) {
        return reportUsdFailure(reason, std::string("USD import: unknown USD issue.") + e.what());
    }
}

} // namespace tsnx
