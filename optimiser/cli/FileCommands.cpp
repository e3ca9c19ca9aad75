/*
 * Moves assets between the shared assetStack and storage: import reads a file or standard input
 * and pushes the result, while the two exports work on the top entry and do not pop it. Formats
 * are looked up by MIME type for standard input and by file extension otherwise, and must declare
 * the needed capability before they are used. Problems come back as an error status, so a failed
 * import leaves the stack unchanged. registerFileFormats has to run before a lookup, which is why
 * import and export call it themselves.
 */
#include "cli/FileCommands.h"

#include "asset/Asset.h"
#include "registry/ExportMetadataFile.h"
#include "registry/FileFormatRegistry.h"
#include "registry/TemporaryTriangulation.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "web/WebViewer.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tsnx {
namespace {

constexpr const char* kDefaultStdinType = "model/gltf-binary";

// The MIME type starts after the second character: "-:model/gltf-binary" gives
// "model/gltf-binary". A bare "-" or "-:" is too short to carry one and takes the default.
tsn::Status readStandardInput(const std::string& designator, Asset& asset) {
  std::string mimeType = kDefaultStdinType;
  if (designator.size() > 2 && designator[1] == ':') {
    mimeType = designator.substr(2);
  } else {
    logInfo(3) << "Defaulting to \"" << kDefaultStdinType << "\" stdin format." << std::endl;
  }
  logInfo(3) << "Loading glTF binary asset from stdin." << std::endl;
  IFileFormat* format = findFileFormatByMimeType(mimeType);
  // A known format is not enough here, since reading from a stream is a separate capability from
  // importing a file.
  if (!format || !format->canImportFromStream) {
    return tsn::Status(tsn::Status::Error, "Reading from stdin not supported for mimetype \"" + mimeType + "\"");
  }
  return importAssetFromStream(*format, asset);
}

tsn::Status readFile(const std::string& path, Asset& asset) {
  logInfo(3) << "Loading asset from file \"" << path << "\"." << std::endl;
  IFileFormat* format = findFileFormatByExtension(path);
  if (!format) {
    return tsn::Status(tsn::Status::Error,
                       "File format not supported for file with filename \"" + path + "\", unable to read file.");
  }
  if (!format->canImport) {
    return tsn::Status(tsn::Status::Error, "File format " + format->name + " not supported for import (filename \"" +
                                               path + "\"), unable to read file.");
  }
  return importAsset(*format, path, asset);
}

bool isGlbPath(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".glb";
}

// The size of a regular file, 0 when it cannot be told.
std::uint64_t regularFileBytes(const std::filesystem::path& path) {
  // The error_code overloads keep a missing or unreadable file from throwing, so a size check
  // cannot break an export that succeeded.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : std::uint64_t(bytes);
}

} // namespace

tsn::Status LoadFileCommand::execute(tsn::Metrics&) {
  // This check must stay first, because the choice of source below reads path_[0].
  if (path_.empty()) return tsn::Status(tsn::Status::Error, "Empty filename given for import.");
  registerFileFormats();
  auto asset = std::make_shared<Asset>();
  // Any path with a leading dash selects standard input, so a file whose name starts with one
  // needs a prefix such as "./".
  const tsn::Status status = path_[0] == '-' ? readStandardInput(path_, *asset) : readFile(path_, *asset);
  if (status.code() != 0) return status;
  // The setting is read once per import, after loading, and applies to all meshes of the asset.
  const bool recompute = getBoolSetting(BoolSettingId::ImportRecomputeNormals)->value;
  for (const Asset::MeshPtr& mesh : asset->meshes) {
    if (recompute) {
      mesh->recomputeNormals();
    } else {
      mesh->checkImportedNormals();
    }
  }
  asset->checkMissingUVs();
  assetStack.push_back(std::move(asset));
  return tsn::Status();
}

tsn::Status SaveFileCommand::execute(tsn::Metrics& metrics) {
  if (assetStack.empty()) return tsn::Status(tsn::Status::Error, "Unable to save file: no mesh available to save!");
  Asset& asset = *assetStack.back();
  std::size_t triangles = 0;
  // Three indices make a triangle, and the division drops an incomplete remainder: 7 indices count
  // as 2 triangles.
  for (const Asset::MeshPtr& mesh : asset.meshes) triangles += mesh->indices.size() / 3;
  if (triangles == 0) {
    // Asked for a file and writing none is a failure: the input gave nothing
    // usable (every primitive rejected, or no triangle at all).
    const std::size_t meshes = asset.meshes.size();
    const std::string what = meshes == 0   ? std::string("it has no mesh")
                             : meshes == 1 ? std::string("its mesh holds no triangle")
                                           : "none of its " + std::to_string(meshes) + " meshes holds a triangle";
    return tsn::Status(tsn::Status::Error,
                       "Asset has no geometry: " + what + ", so nothing was written to \"" + path_ + "\".");
  }
  logInfo(3) << "Saving mesh to file \"" << path_ << "\"." << std::endl;
  registerFileFormats();
  IFileFormat* format = findFileFormatByExtension(path_);
  if (!format) {
    return tsn::Status(tsn::Status::Error,
                       "File format not supported for file with filename \"" + path_ + "\", unable to write file.");
  }
  if (!format->canExport) {
    return tsn::Status(tsn::Status::Error, "File format " + format->name + " not supported for export (filename \"" +
                                               path_ + "\"), unable to write file.");
  }
  const std::filesystem::path path(path_);
  // The path is handed over in pieces: "out/model.glb" becomes "out", "model" and ".glb", the
  // extension keeping its dot.
  const tsn::Status status = exportAsset(*format, asset, path.parent_path().string(), path.stem().string(),
                                         path.extension().string(), &metrics);
  // The size comparison runs only after a successful export, for an asset with a recorded source
  // size whose growth has not been reported yet. It only warns and never changes the returned
  // status.
  if (status.code() == 0 && asset.compactedFromBytes > 0 && !asset.compactionGrowthReported && isGlbPath(path)) {
    const std::uint64_t written = regularFileBytes(path);
    // An unknown size arrives as 0 and can never exceed the positive source size, so it raises no
    // warning.
    if (written > asset.compactedFromBytes)
      logWarning(1) << "The compacted model takes " << written << " bytes in \"" << path_ << "\", more than the "
                    << asset.compactedFromBytes << " bytes of the file it was compacted from." << std::endl;
  }
  return status;
}

tsn::Status ExportWebCMD::execute(tsn::Metrics& metrics) {
  logInfo(3) << "Exporting Web scene to directory \"" << directory_ << "\"." << std::endl;
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "Unable to save Web scene: no mesh available to save!");
  }
  ExportMetadata metadata;
  // This object must outlive the exportWebScene call, which works on the asset it refers to.
  TemporaryTriangulation triangulation(*assetStack.back());
  triangulation.apply();
  if (!exportWebScene(*assetStack.back(), directory_, &metrics, &metadata))
    return tsn::Status(tsn::Status::Error, "An error occurred while exporting the Web scene.");
  // The metadata is filled during the export, so it can only be written afterwards, and a failed
  // export writes none.
  if (getBoolSetting(BoolSettingId::ExportWriteInfo)->value) writeExportMetadata(metadata);
  return tsn::Status();
}

} // namespace tsnx
