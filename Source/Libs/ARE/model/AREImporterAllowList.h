#pragma once

// The process-wide allow-list of the model file types the Assimp loader
// accepts. Model files come from outside (tracker configurations name them),
// and many of Assimp's rarely used importers crash, hang or allocate
// gigabytes on small damaged files; so only the formats the SDK reads and
// writes are accepted by default: OBJ, glTF (.gltf, .glb), PLY and STL. The
// engine's own binary model folders do not go through Assimp and are not
// affected.

#include <optional>
#include <set>
#include <string>

#include "Base/KRVExport.h"

namespace Assimp {
class Importer;
}

namespace ARE {

/// The file types accepted when nothing else was set: obj, gltf, glb, ply, stl.
KW_EXPORT std::set<std::string> defaultModelFileTypes();

/// Lower-case file extensions without the dot ("obj", "gltf", "glb"); no
/// value turns the allow-list off (every format Assimp reads then loads).
KW_EXPORT void setAllowedModelFileTypes(std::optional<std::set<std::string>> extensions);
KW_EXPORT std::optional<std::set<std::string>> getAllowedModelFileTypes();

/// The reason a file of this path may not be imported under the allow-list
/// ("Unsupported extension " and the extension as the path writes it, or the
/// whole path when it has none); none when it may.
std::optional<std::string> findDisallowedModelFileType(const std::string& path,
                                                       const std::optional<std::set<std::string>>& allowed);

/// Removes from `importer` every importer that reads none of the allowed
/// types, so that Assimp cannot hand a file to one of them by its content
/// when the importer of the file's extension declines it.
void restrictImporters(Assimp::Importer& importer, const std::set<std::string>& allowed);

}  // namespace ARE
