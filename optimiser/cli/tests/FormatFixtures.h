#pragma once
// The folder of the format layers' test fixtures (models, textures), which
// the command-line tests run the tool on.
#include <string>

namespace tsnx::testing {

inline const std::string kFormats = TSN_FORMAT_FIXTURES;

} // namespace tsnx::testing
