#pragma once

// The general model loader: reads every format Assimp imports through the
// engine IO system and flattens the scene into one model root.

#include <memory>
#include <string>

#include "ARE/AREModelLoader.h"

namespace ARE {

class AssimpModelLoader : public ModelLoader {
 public:
  explicit AssimpModelLoader(std::shared_ptr<IOSystem> io);
  /// Throws CouldNotLoadModel when Assimp cannot read the file, when the IO
  /// system threw while Assimp read it, or when the geometry indexes beyond
  /// its arrays, or when the allow-list of model file types is on and
  /// refuses the path's extension. Exceptions of the IO system while textures load pass through.
  Model load(const std::string& path, LoadFlags flags) override;

 private:
  std::shared_ptr<IOSystem> io_;
};

}  // namespace ARE
