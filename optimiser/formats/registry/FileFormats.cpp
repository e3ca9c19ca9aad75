/*
 * Supplies the descriptive data of the registered formats and the answers of those that cannot
 * read or write. Each constructor fills a Row and describe copies it into the IFileFormat fields,
 * from which the registry takes the extensions and MIME types for its lookups. Formats derived
 * from UnsupportedFileFormat also set a label and a refusal text, which the shared importFile and
 * exportFile turn into code 4 statuses. The working readers and writers are defined next to their
 * own libraries' includes.
 */
#include "registry/FileFormats.h"
#include "registry/ReadFailure.h"
#include "settings/Logging.h"

namespace tsnx {
namespace {

// Filled by position from a braced list, so the field order is part of each constructor. The four
// texts share one type, as do the two sets and the three flags; swapping two of them still
// compiles and gives a wrong description.
struct Row {
    std::uint32_t type;
    const char* name;
    const char* mimeType;
    const char* description;
    const char* notes;
    std::set<std::string> extensions;
    std::set<std::string> mimeTypes;
    bool canImport, canImportFromStream, canExport;
};

// Runs in the constructor body, when the IFileFormat part already exists. The flags are plain
// data: no method here consults them, so a changed flag needs a matching change in the overrides.
void describe(IFileFormat& format, const Row& row) {
    format.formatType = row.type;
    format.name = row.name;
    format.mimeType = row.mimeType;
    format.description = row.description;
    format.notes = row.notes;
    format.extensions = row.extensions;
    format.mimeTypes = row.mimeTypes;
    format.canImport = row.canImport;
    format.canImportFromStream = row.canImportFromStream;
    format.canExport = row.canExport;
}

// Texts used by more than one row: this one by GLTF and GLB, the next by STEP, IGES and JT, the
// last by IGES and JT.
constexpr const char* kDraco = "Tessoran supports Draco compression for this format.";
constexpr const char* kImportOnly = "Import only.";
constexpr const char* kCadExchange = "CAD data exchange format.";

} // namespace

// Default for formats without an override; of the registered classes GLB alone replaces it,
// matching its canImportFromStream flag. The asset is left untouched.
tsn::Status IFileFormat::importStream(Asset&) { return tsn::Status(4, "Format doesn't support reading from stdin."); }

tsn::Status UnsupportedFileFormat::importFile(const std::string& path, Asset&) {
    // Taken before the log line below. If that line counts as a shown error, readResult sees a
    // higher count and names the file; a count taken afterwards would give the generic text
    // instead.
    const std::uint64_t errors = errorsBeforeReading();
    logError(1) << "Build does not support " << importLabel << " import." << std::endl;
    return readResult(false, errors, path);
}

tsn::Status UnsupportedFileFormat::exportFile(Asset&, const std::string&, const std::string&, const std::string&,
                                              tsn::Metrics*) {
    // Refuses before touching the asset or the disk, whatever the arguments are. FBX, STEP, IGES
    // and JT end here.
    return tsn::Status(4, exportRefusal);
}

FileFormat_GLTF::FileFormat_GLTF() {
    // postProcessImport compares the leading type number with FileFormatType values to decide
    // whether to detect transparent materials, so the number has to agree with that enumeration
    // and not with the registration order.
    describe(*this, {2, "GLTF - GL Transmission Format", "model/gltf+json", "Efficient runtime asset delivery format.",
                     kDraco, {".gltf"}, {}, true, false, true});
}

FileFormat_GLB::FileFormat_GLB() {
    // The one row with a filled MIME set, which makes GLB the only format findFileFormatByMimeType
    // can return.
    describe(*this, {1, "GLB", "model/gltf-binary", "GL Transmission Format, binary form with embedded textures.",
                     kDraco, {".glb"}, {"model/gltf-binary"}, true, true, true});
}

// The glTF reader reads standard input when given an empty path.
tsn::Status FileFormat_GLB::importStream(Asset& asset) { return importFile("", asset); }

FileFormat_OBJ::FileFormat_OBJ() {
    describe(*this, {3, "Wavefront OBJ", "text/plain", "Simple indexed mesh data format.",
                     "There are many unofficial modifications of this standard, some of them unsupported.", {".obj"},
                     {}, true, false, true});
}

FileFormat_PLY::FileFormat_PLY() {
    describe(*this, {4, "PLY - Polygon File Format", "text/plain", "A.k.a. Stanford Triangle Format.",
                     "Support both binary and text.", {".ply"}, {}, true, false, true});
}

FileFormat_STL::FileFormat_STL() {
    describe(*this, {6, "STL", "model/stl", "Common basic CAD interchange format.",
                     "Support both binary and text for import, only binary for export.", {".stl"}, {}, true, false,
                     true});
}

FileFormat_CTM::FileFormat_CTM() {
    describe(*this, {5, "OpenCTM", "", "Compact triangle mesh format.", "Export limited by format.", {".ctm"}, {}, true,
                     false, true});
}

FileFormat_USDZ::FileFormat_USDZ() {
    // "scene.usdz" does not end in ".usd", ".usda" or ".usdc", so the lookup keeps the two USD
    // formats apart in either registration order.
    describe(*this, {8, "USDZ - Universal Scene Description (Zip)", "model/vnd.usdz+zip",
                     "PBR ready mesh and scene format, popular for Augmented Reality on Apple devices.",
                     "Import experimental.", {".usdz"}, {}, true, false, true});
}

FileFormat_USD::FileFormat_USD() {
    // Three extensions lead to this one object. On export the extension only selects the encoding;
    // the path handed to the writer ends in ".usd" each time.
    describe(*this, {7, "USD - Universal Scene Description", "model/vnd.usdz+zip",
                     "Scalable scene description format.", "Import experimental.", {".usd", ".usda", ".usdc"}, {},
                     true, false, true});
}

FileFormat_FBX::FileFormat_FBX() {
    // Import works through FBX's own importFile override, while exportFile is inherited and
    // refuses; hence canImport is true and canExport false.
    describe(*this, {9, "FBX", "application/octet-stream", "Interoperability format.",
                     "Import only. Partial support for materials.", {".fbx"}, {}, true, false, false});
    importLabel = "FBX";
    exportRefusal = "Writing FBX files is not supported.";
}

FileFormat_X3D::FileFormat_X3D() {
    describe(*this, {10, "X3D - Extensible 3D", "model/x3d+xml", "Declarative 3D computer graphics.",
                     "Limited export only.", {".x3d"}, {}, false, false, true});
}

tsn::Status FileFormat_X3D::importFile(const std::string&, Asset&) {
    // Needs no error count, since the status carries its own reason. importAsset hands a non-zero
    // code straight back and skips the post-import steps.
    return tsn::Status(4, "Reading X3D files is not supported.");
}

FileFormat_TSNCache::FileFormat_TSNCache() {
    describe(*this, {11, "TSNCache", "application/octet-stream", "Serializes a Tessoran asset to a cache file.",
                     "No backwards- or cross-device compatibility guaranteed.", {".tsncache"}, {}, true, false, true});
}

FileFormat_STEP::FileFormat_STEP() {
    describe(*this, {12, "STEP", "application/STEP", "CAD data exchange format (ISO 10303-21).", kImportOnly,
                     {".step", ".stp"}, {}, true, false, false});
    // describe sees only an IFileFormat and cannot reach these two members of
    // UnsupportedFileFormat. The label completes the log line, here "Build does not support STEP
    // import."
    importLabel = "STEP";
    exportRefusal = "Writing STEP files is not supported.";
}

FileFormat_IGES::FileFormat_IGES() {
    describe(*this, {13, "Initial Graphics Exchange Specification (IGES)", "application/iges", kCadExchange,
                     kImportOnly, {".iges", ".igs"}, {}, true, false, false});
    importLabel = "IGES";
    exportRefusal = "Writing IGES files is not supported.";
}

FileFormat_JT::FileFormat_JT() {
    describe(*this, {14, "JT (Jupiter Tessellation)", "model/jt", kCadExchange, kImportOnly, {".jt"}, {}, true, false,
                     false});
    importLabel = "JT";
    exportRefusal = "Writing JT files is not supported.";
}

} // namespace tsnx
