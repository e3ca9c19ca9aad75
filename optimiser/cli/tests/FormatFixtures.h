#pragma once
// The folder of the format layers' test fixtures (models, textures), which
// the command-line tests run the tool on, and the npm modules folder of the
// Node oracles.
#include <string>

namespace tsnx::testing {

inline const std::string kFormats = TSN_FORMAT_FIXTURES;
inline const std::string kModules = TSN_NODE_MODULES_DIR;

} // namespace tsnx::testing
