#pragma once

// The folder a model file may read its side files from (material libraries,
// external buffers, textures): the folder of the model file itself, in the
// model's own scheme. A side file lies inside it when
// - its path, with percent escapes decoded, backslashes taken as separators
//   and dot segments removed, starts with the folder's path; this covers
//   "..", absolute names and encoded separators, also where a scheme or
//   Assimp's name repair decodes escapes later;
// - and, for files, its real path (symbolic links followed, as far as the
//   path exists) lies inside the model folder's real path, or inside the
//   real folder of the model file itself: a model that is a link into
//   another folder may read the side files beside its target (the model
//   file itself is one of them).

#include <string>

#include "VFS/VFSURI.h"

namespace KRV {

class ModelOriginFolder {
 public:
  /// `model` is the resolved URI of the model file.
  explicit ModelOriginFolder(const VFS::URI& model);

  /// Whether `target` (a resolved URI of the model's scheme and host) lies
  /// inside the folder.
  bool contains(const VFS::URI& target) const;
  /// The folder as it is named in messages.
  const std::string& describe() const { return folder_; }

 private:
  bool isFile_ = false;
  std::string folder_;      // lexical path, ends with '/'
  std::string realFolder_;  // real path of a file folder, ends with '/'
  std::string modelRealFolder_;  // folder of the model file's real path, ends with '/'
};

/// `path` with its percent escapes decoded and backslashes turned into
/// slashes; a '%' without two hexadecimal digits stays as it is.
std::string decodePathForContainment(const std::string& path);

}  // namespace KRV
