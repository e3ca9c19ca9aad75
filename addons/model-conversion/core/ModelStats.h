#pragma once
// The counts of one converted model.

#include <cstdint>
#include <string>

namespace orv {

struct ModelStats {
  std::uint32_t triangleCount = 0; // faces of the indexed triangle sets of the parts' poly representations
  std::uint32_t partCount = 0;     // parts visited, once per instance path
  std::uint32_t instanceCount = 0; // instances entered
  std::uint32_t assemblyCount = 0; // assemblies entered
  std::uint32_t bRepCount = 0;     // non-null B-rep representations met
  std::string convertedMetric = "unknown"; // "m" or "unknown", from the reader selection
};

} // namespace orv
