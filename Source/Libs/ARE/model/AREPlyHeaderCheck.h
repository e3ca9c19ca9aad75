#pragma once

// Assimp's PLY importer never returns on a PLY file whose header has no
// "end_header" line (Assimp 5.2, also with its own file system). Such files
// are refused before Assimp sees them.

#include <string>

#include "ARE/AREIOSystem.h"

namespace ARE {

/// False when the file starts like a PLY file ("ply" and a line break) but no
/// line of it starts with the token "end_header". Files that do not open
/// through `io` are left to Assimp (true).
bool hasTerminatedPlyHeader(IOSystem& io, const std::string& path);

}  // namespace ARE
