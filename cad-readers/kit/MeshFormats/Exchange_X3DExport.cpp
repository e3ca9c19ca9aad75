#include "kit/MeshFormats/Exchange_X3DExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "asset/Asset.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/MeshFormats/Exchange_AssetWriterBridge.h"
#include "kit/MeshFormats/Exchange_FormatLock.h"
#include "registry/FileFormatRegistry.h"

namespace ferrox {

void Exchange_X3DExport::Write(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer,
                               const std::string& path) {
  // The bridge meshes B-rep parts and feeds providers: outside the lock.
  tsnx::Asset asset;
  if (Exchange_AssetWriterBridge::Fill(model, levelMask, outer, asset) == 0) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  Exchange_TemporaryFolder folder(path);
  const std::string directory = folder.Path().substr(0, folder.Path().rfind('/'));
  // The optimiser names the document after a stem with its own extension;
  // it is renamed to the target's name before the folder is committed.
  const char* const stem = ".ferrox-x3d-document";
  {
    std::lock_guard<std::mutex> lock(Exchange_FormatLock::Mutex());
    tsnx::registerFileFormats();
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension("file.x3d");
    if (format == nullptr) {
      throw Base_Exception("the optimiser has no X3D writer");
    }
    const tsn::Status status = tsnx::exportAsset(*format, asset, directory, stem, ".x3d", nullptr);
    if (!status.ok()) {
      throw Base_Exception(Base_UTF16String("the X3D writer failed: ") + status.message());
    }
  }
  const std::string written = directory + "/" + stem + ".x3d";
  if (std::rename(written.c_str(), folder.Path().c_str()) != 0) {
    throw Base_Exception(Base_UTF16String("cannot rename ") + written + ": " + std::strerror(errno));
  }
  folder.Commit();
}

}  // namespace ferrox
