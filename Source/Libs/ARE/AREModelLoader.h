#pragma once

// Model loaders and writers. The loader factory picks the engine's binary
// model folder for the type "binary" and Assimp for every other type.

#include <memory>
#include <string>

#include "ARE/AREIOSystem.h"
#include "ARE/ARELoadFlags.h"
#include "ARE/AREModel.h"
#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT ModelLoader {
 public:
  virtual ~ModelLoader();
  virtual Model load(const std::string& path, LoadFlags flags) = 0;

  /// Throws Exception "No IOSystem provided" for a null IO system.
  static std::unique_ptr<ModelLoader> create(std::shared_ptr<IOSystem> io, const std::string& type);
};

class KW_EXPORT ModelWriter {
 public:
  virtual ~ModelWriter();
  virtual void write(const Model& model, const std::string& path) = 0;

  /// Throws Exception "No IOSystem provided" for a null IO system.
  static std::unique_ptr<ModelWriter> create(std::shared_ptr<IOSystem> io);
};

/// Loads the model at `path` with the loader of `type` (a lower-case file
/// extension, or "binary").
KW_EXPORT Model loadModel(const std::string& path, std::shared_ptr<IOSystem> io, LoadFlags flags,
                          const std::string& type);

/// Writes the model to `path` in the format of its extension.
KW_EXPORT void writeModel(const Model& model, const std::string& path, std::shared_ptr<IOSystem> io);

}  // namespace ARE
