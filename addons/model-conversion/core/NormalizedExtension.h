#pragma once
// The extension by which the converter picks a reader or a writer.

#include <string>

namespace orv {

// The extension of the path's last component, from its last dot, with A-Z
// lower-cased. A name that carries a version number ("bracket.prt.12",
// "drawing.7") gives the extension before the number, letter case kept, and
// ".*" ("bracket.prt.12" -> ".prt.*", "BRACKET.PRT.12" -> ".PRT.*",
// "drawing.7" -> ".*"). Names without an extension (".bashrc", ".", "..")
// give "".
std::string normalizedExtension(const std::string& path);

} // namespace orv
