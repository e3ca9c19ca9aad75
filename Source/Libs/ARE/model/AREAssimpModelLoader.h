#pragma once

// The general model loader: reads the model formats of the allow-list
// (AREImporterAllowList.h) with Assimp through the engine IO system and
// flattens the scene into one model root. Files Assimp is known to mishandle
// are refused first (AREImportPrecheck.h, AREMaterialLibraryCheck.h), and no
// file larger than kMaxModelFileBytes is read (AREImportLimits.h).

#include <memory>
#include <string>

#include "ARE/AREModelLoader.h"

namespace ARE {

class AssimpModelLoader : public ModelLoader {
 public:
  explicit AssimpModelLoader(std::shared_ptr<IOSystem> io);
  /// Throws CouldNotLoadModel when Assimp cannot read the file, when the IO
  /// system threw while Assimp read it, or when the geometry indexes beyond
  /// its arrays, or when the allow-list of model file types refuses the
  /// path's extension ("Unsupported extension <ext>"), or when a pre-check
  /// or the size limit refuses a file. Exceptions of the IO system while
  /// textures load pass through.
  Model load(const std::string& path, LoadFlags flags) override;

 private:
  std::shared_ptr<IOSystem> io_;
};

}  // namespace ARE
