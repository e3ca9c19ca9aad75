#pragma once

// Checks that keep known faults of Debian's Assimp 5.2 (which show with its
// own file system too) away from files from outside, before Assimp sees them:
// - its PLY importer (which takes files by their content, "ply" in any case,
//   whatever their name) never returns on a header without an "end_header" line,
//   sizes its arrays from unchecked counts and reads past data that ends
//   early (see AREPlyStructureCheck.h);
// - its format detection reads unset bytes of an empty file;
// - a .gltf file that is not JSON is offered to every other importer by its
//   content, and some of them read past their buffers;
// - its GLB reader allocates the chunk length the header names, unchecked
//   (a 100-byte file can ask for 4 GiB);
// - its importers allocate in proportion to the file's size, so model files
//   larger than kMaxModelFileBytes are refused (AREImportLimits.h).

#include <optional>
#include <string>

#include "ARE/AREIOSystem.h"

namespace ARE {

/// The reason to refuse the file, or nothing. Files that do not open through
/// `io` are left to Assimp.
std::optional<std::string> findImportPrecheckProblem(IOSystem& io, const std::string& path);

}  // namespace ARE
