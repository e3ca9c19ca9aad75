#pragma once

// A check of OBJ material libraries before Assimp's OBJ importer reads them.
// Debian's Assimp 5.2 writes through a null material when a texture, alpha,
// anisotropy or other material statement comes before the library's first
// "newmtl" (a one-line library "map_Kd x.png" crashes the process). Assimp
// reads a statement from the first non-blank byte of each line (lines end at
// '\n', '\r', '\f' and zero bytes); a library whose first such statement is
// not a comment or a "newmtl" that Assimp recognises as one is refused, as are
// libraries in UTF-16 or UTF-32, which Assimp converts before reading.

#include <optional>
#include <string>
#include <string_view>

namespace ARE {

/// The reason to refuse the material library `text` (the whole file), or nothing.
std::optional<std::string> findMaterialLibraryProblem(std::string_view text);

}  // namespace ARE
