#pragma once

#include <stdexcept>
#include <string>

namespace ferrox::internal {

// Geometry the converter does not build, with the reason that names it
// ("elliptic cylinder (ratio 0.5)"); the face, edge or body that needs it is
// left out with that reason.
class ACISModelXDEG_Refusal : public std::runtime_error {
public:
  explicit ACISModelXDEG_Refusal(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace ferrox::internal
