// The doors of the simple model formats to their readers and writers:
// a reader or writer that returns false becomes the format's failure status,
// which names the file when the reader already said why.
#include "ctm/CtmFormat.h"
#include "fbx/FbxFormat.h"
#include "obj/ObjFormat.h"
#include "ply/PlyFormat.h"
#include "registry/FileFormats.h"
#include "registry/ReadFailure.h"
#include "settings/Settings.h"
#include "stl/StlFormat.h"
#include "x3d/X3dFormat.h"

namespace tsnx {
namespace {

// Turns the writers' bool into a status; unlike readResult it does not look at the error count.
tsn::Status writeResult(bool ok) { return ok ? tsn::Status() : tsn::Status(4, "Writing file failed for unknown reason."); }

} // namespace

tsn::Status FileFormat_OBJ::importFile(const std::string& path, Asset& asset) {
    const std::uint64_t errors = errorsBeforeReading();
    // With a count of 3 beforehand, a reader that logs one shown error and returns false leaves 4,
    // and the status names the path. If the count is still 3, the generic text is returned.
    return readResult(importOBJ(path, asset), errors, path);
}

tsn::Status FileFormat_OBJ::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string&, tsn::Metrics*) {
    // For basePath "out/car" the writer gets "out/car.obj". The metrics argument is unnamed here,
    // so this export fills in none.
    return writeResult(exportOBJ(asset, basePath + ".obj", directory));
}

// Replaces the refusing importFile of UnsupportedFileFormat. There is no FBX exportFile beside it
// because the inherited refusal serves.
tsn::Status FileFormat_FBX::importFile(const std::string& path, Asset& asset) {
    const std::uint64_t errors = errorsBeforeReading();
    return readResult(importFBX(path, asset), errors, path);
}

tsn::Status FileFormat_PLY::importFile(const std::string& path, Asset& asset) {
    const std::uint64_t errors = errorsBeforeReading();
    return readResult(importPLY(path, asset), errors, path);
}

tsn::Status FileFormat_PLY::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string&, tsn::Metrics*) {
    // Read at each export, so a change of the setting takes effect with the next file. It decides
    // between the binary and the text form of PLY.
    const bool binary = getBoolSetting(BoolSettingId::ExportPreferBinaryFormat)->value;
    return writeResult(exportPLY(asset, basePath + ".ply", directory, binary));
}

tsn::Status FileFormat_STL::importFile(const std::string& path, Asset& asset) {
    const std::uint64_t errors = errorsBeforeReading();
    return readResult(importSTL(path, asset), errors, path);
}

tsn::Status FileFormat_STL::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string&, tsn::Metrics*) {
    // The binary preference is not passed on: STL export has one form, as the format's notes say.
    return writeResult(exportSTL(asset, basePath + ".stl", directory));
}

tsn::Status FileFormat_CTM::importFile(const std::string& path, Asset& asset) {
    const std::uint64_t errors = errorsBeforeReading();
    // Like the other readers here, this returns before any post-import step; importAsset runs
    // those once the status has code 0.
    return readResult(importCTM(path, asset), errors, path);
}

// Method 1 sets no method: the library's default (MG1) stays.
tsn::Status FileFormat_CTM::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string&, tsn::Metrics*) {
    return writeResult(exportCTM(asset, basePath + ".ctm", directory, 1, 1));
}

tsn::Status FileFormat_X3D::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string&, tsn::Metrics*) {
    // The writing half of X3D only; its importFile, a plain refusal, stands beside the
    // constructor.
    return writeResult(exportX3D(asset, basePath + ".x3d", directory));
}

} // namespace tsnx
