#pragma once
// Whether a decimation reached its target or stopped short of it to keep the
// surface, saying so with the count it reached: on models of a few dozen
// faces the surface rule (at least 95 % of the area, at most 0.1 % of the
// surface beyond 1 % of the diagonal) ends most runs before aggressive
// targets.
#include <cstddef>
#include <string>

namespace tsnx::testing {

inline bool reachedOrStoppedToKeepTheSurface(const std::string& log, std::size_t count, std::size_t target,
                                             const char* kind = "faces") {
  return count <= target ||
         log.find("Stopped at " + std::to_string(count) + " " + kind + " to keep the surface") != std::string::npos;
}

} // namespace tsnx::testing
