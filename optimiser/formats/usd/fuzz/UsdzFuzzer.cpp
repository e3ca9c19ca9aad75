// USDZ packages from arbitrary bytes, read in memory as the import reads
// them: the zip directory and every entry (each must lie inside the archive),
// the entry-name filter (a name it passes must stay inside any folder it is
// unpacked to), and the first layer of the package opened from the package's
// bytes and composed into a stage that is walked. Nothing is unpacked: the
// layer is given a name below a folder that does not exist, so references it
// makes to other files find nothing.
#include "usd/UsdFormat.h"
#include "usdkit/Diagnostics.h"
#include "usdkit/GeomSchemas.h"
#include "usdkit/Layer.h"
#include "usdkit/Stage.h"
#include "usdkit/ZipFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

[[noreturn]] void fault(const char* what, const std::string& name) {
    std::fprintf(stderr, "USDZ: %s: '%s'\n", what, name.c_str());
    std::abort();
}

// A name the filter passes, joined to a folder, stays below that folder.
void checkSafeName(const std::string& name) {
    const std::string normal = tsnx::normalizeUsdzEntryName(name);
    if (normal.empty() || normal[0] == '/' || normal.find('\\') != std::string::npos ||
        normal.find('\0') != std::string::npos)
        fault("a safe name normalises to an unsafe one", name);
    if (tsnx::normalizeUsdzEntryName(normal) != normal) fault("normalising twice changes the name", name);
    const std::filesystem::path folder("/package-folder");
    const std::string joined = (folder / normal).lexically_normal().string();
    if (joined.rfind("/package-folder/", 0) != 0) fault("a safe name leaves its folder", name);
}

void walk(const usdkit::UsdPrim& prim, int depth) {
    if (depth > 64) return;
    usdkit::GfMatrix4d m;
    bool reset = false;
    usdkit::UsdGeomXformable(prim).GetLocalTransformation(&m, &reset);
    usdkit::UsdGeomMesh mesh(prim);
    usdkit::VtArray<usdkit::GfVec3f> points;
    mesh.GetPointsAttr().Get(&points);
    for (const auto& child : prim.GetChildren()) walk(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Layer diagnostics are expected on such input; they are not the finding.
    usdkit::setDiagnosticSink({[](const std::string&) {}, [](const std::string&) {}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    std::string error;
    usdkit::UsdZipFile zip = usdkit::UsdZipFile::OpenFromMemory(bytes, &error);
    if (!zip.IsValid()) return 0;
    const char* first = nullptr;
    std::uint64_t firstSize = 0;
    std::string firstName;
    for (auto it = zip.begin(); it != zip.end(); ++it) {
        const auto info = it.GetFileInfo();
        if (info.dataOffset > size || info.size > size - info.dataOffset) fault("an entry outside the archive", *it);
        volatile char sink = 0;
        for (std::uint64_t i = 0; i < info.size; i += 4096) sink = sink ^ it.GetFile()[i];
        if (info.compressionMethod != 0 || info.encrypted) continue;
        const std::string& name = *it;
        if (!tsnx::isSafeUsdzEntryName(name)) continue;
        checkSafeName(name);
        const std::string last = std::filesystem::path(name).filename().string();
        const std::size_t dot = last.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : last.substr(dot);
        if (!first && (extension == ".usdc" || extension == ".usd" || extension == ".usda")) {
            first = it.GetFile();
            firstSize = info.size;
            firstName = name;
        }
    }
    if (!first) return 0;
    usdkit::SdfLayerRefPtr layer = usdkit::SdfLayer::OpenFromMemory(
        zip.bytesOwner(), first, firstSize, "/nonexistent-usdz-fuzz-folder/" + tsnx::normalizeUsdzEntryName(firstName));
    if (!layer) return 0;
    usdkit::UsdStageRefPtr stage = usdkit::UsdStage::Open(layer);
    if (stage) walk(stage->GetPseudoRoot(), 0);
    return 0;
}
