#pragma once

// An optional, process-wide allow-list of the model file types the Assimp
// loader accepts, for hosts that load untrusted files: some of Assimp's rarely
// used importers crash on malformed input. Off by default, so that every
// format Assimp reads loads.

#include <optional>
#include <set>
#include <string>

#include "Base/KRVExport.h"

namespace Assimp {
class Importer;
}

namespace ARE {

/// Lower-case file extensions without the dot ("obj", "gltf", "glb"); no
/// value turns the allow-list off.
KW_EXPORT void setAllowedModelFileTypes(std::optional<std::set<std::string>> extensions);
KW_EXPORT std::optional<std::set<std::string>> getAllowedModelFileTypes();

/// The reason a file of this path may not be imported under the allow-list;
/// none when it may.
std::optional<std::string> findDisallowedModelFileType(const std::string& path,
                                                       const std::optional<std::set<std::string>>& allowed);

/// Removes from `importer` every importer that reads none of the allowed
/// types, so that Assimp cannot hand a file to one of them by its content
/// when the importer of the file's extension declines it.
void restrictImporters(Assimp::Importer& importer, const std::set<std::string>& allowed);

}  // namespace ARE
