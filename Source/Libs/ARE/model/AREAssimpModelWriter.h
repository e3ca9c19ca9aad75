#pragma once

// Writes a model's geometry (positions with triangle and line faces, and a
// plain colour material per mesh) with Assimp's exporter, in the format of the
// path's extension, through the engine IO system. Transforms, normals,
// texture coordinates, vertex colours and textures are not written.

#include <memory>
#include <string>

#include "ARE/AREModelLoader.h"

namespace ARE {

class AssimpModelWriter : public ModelWriter {
 public:
  explicit AssimpModelWriter(std::shared_ptr<IOSystem> io);
  /// Throws UnsupportedFileExtension when no export format has the extension
  /// (case-sensitive; without '.' the whole path), CouldNotWriteModel when the
  /// export fails or the IO system threw during it.
  void write(const Model& model, const std::string& path) override;

  /// The id of the first export format with this extension; empty when none,
  /// or when the format is one this writer refuses.
  static std::string findExportFormat(const std::string& extension);

 private:
  std::shared_ptr<IOSystem> io_;
};

}  // namespace ARE
