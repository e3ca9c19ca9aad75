/*
 * Reads a mesh file in two steps: ReadFile picks an importer by extension and keeps the imported
 * asset in myAsset, and Transfer hands that asset to the bridge, which fills the model. Transfer
 * therefore needs a successful ReadFile first and returns false without one. Import failures,
 * including standard exceptions, are logged and turned into a false result.
 */
#include "kit/MeshFormats/Exchange_AssetReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include "asset/Asset.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/MeshFormats/Exchange_AssetReaderBridge.h"
#include "kit/MeshFormats/Exchange_FormatLock.h"
#include "kit/MeshFormats/Exchange_MappedGltfImport.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"
#include "registry/FileFormatRegistry.h"

namespace ferrox {

std::string Exchange_AssetReader::FormatExtension(const Base_UTF16String& path) const {
  std::string extension = Base_Helper::Extension(path).ToUTF8().String();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  // A file named with another extension is still read as the reader's format.
  std::size_t start = 0;
  // With the list "glb gltf", the first pass compares "glb" and the second starts at 4 and
  // compares "gltf". Whole entries are compared, so "gl" matches neither and falls through to the
  // first entry.
  while (start < myExtensions.size()) {
    std::size_t end = myExtensions.find(' ', start);
    if (end == std::string::npos) {
      end = myExtensions.size();
    }
    if (myExtensions.compare(start, end - start, extension) == 0) {
      return extension;
    }
    start = end + 1;
  }
  return myExtensions.substr(0, myExtensions.find(' '));
}

Exchange_AssetReader::Exchange_AssetReader(const char* className, const char* extensions, double millimetresPerUnit,
                                           bool yUp)
    : myClassName(className), myExtensions(extensions), myMillimetresPerUnit(millimetresPerUnit), myYUp(yUp) {
  Base_Helper::InitStatic();
}

// Defined here because the header only forward-declares tsnx::Asset, and unique_ptr needs the
// complete type to delete it.
Exchange_AssetReader::~Exchange_AssetReader() = default;

unsigned Exchange_AssetReader::GetRepresentations() const { return ModelData_RM_FinePoly; }

bool Exchange_AssetReader::ReadFile(const Base_UTF16String& path) {
  // Dropped before any check, so a failed read cannot leave the previous file's asset for
  // Transfer.
  myAsset.reset();
  const std::string native = Base_FileSystemHelper::ToBoostPath(path).native();
  if (const std::string failure = Base_FileSystemHelper::RegularFileFailure(path); !failure.empty()) {
    LogParseFailure(path, Base_UTF16String(failure));
    return false;
  }
  auto asset = std::make_unique<tsnx::Asset>();
  try {
    // Held over registration, lookup and import alike, and released before a catch block logs.
    std::lock_guard<std::mutex> lock(Exchange_FormatLock::Mutex());
    tsnx::registerFileFormats();
    const std::string extension = FormatExtension(path);
    // The lookup gets a made-up file name, so the chosen extension decides and not the one in the
    // path.
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension("file." + extension);
    if (format == nullptr) {
      LogParseFailure(path, Base_UTF16String(myClassName + ": no importer for this format"));
      return false;
    }
    // glTF and GLB files are imported from a mapping of the file instead of
    // a copy of it; a file that cannot be mapped takes the registry's path.
    std::optional<tsn::Status> mapped;
    if (extension == "glb" || extension == "gltf") {
      mapped = Exchange_ImportMappedGltf(*format, native, extension == "glb", *asset);
    }
    // Only an empty mapped falls back to the registry's import; a mapped import that failed is
    // reported, not retried.
    const tsn::Status status = mapped ? *mapped : tsnx::importAsset(*format, native, *asset);
    if (!status.ok()) {
      LogParseFailure(path, Base_UTF16String(status.message()));
      return false;
    }
  } catch (const std::exception& error) {
    LogParseFailure(path, Base_UTF16String(error.what()));
    return false;
  }
  myAsset = std::move(asset);
  return true;
}

bool Exchange_AssetReader::Transfer(ModelData_Model& model) {
  if (!myAsset) {
    return false;
  }
  // A factor of zero or less counts as 1. With 1000 millimetres per unit, a factor of 10 gives a
  // scale of 100.
  const double factor = RequestedUnitFactor() > 0 ? RequestedUnitFactor() : 1.0;
  Exchange_AssetReaderBridge::Fill(*myAsset, Base_Helper::BaseName(DocumentName()), myMillimetresPerUnit / factor,
                                   myYUp, model);
  return true;
}

}  // namespace ferrox
