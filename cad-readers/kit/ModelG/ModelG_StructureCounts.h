#pragma once

#include <cstdint>
#include <string>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// The counts of a model's product structure as its expansion would give
// them, every element once per path from a root, computed over the instance
// graph: each shared element is looked at once and weighted by the number of
// paths that reach it, so a sub-assembly used twice at each of 40 levels
// (2^40 paths) is counted at once without being expanded. Counts saturate at
// the largest 64-bit value.
struct FERROX_EXPORT ModelG_StructureCounts {
  // Product structures with more occurrences than this are refused by every
  // reader's transfer and by the kit's callers that expand them.
  static constexpr std::uint64_t kMaxOccurrences = 10'000'000;

  std::uint64_t parts = 0;
  std::uint64_t instances = 0;
  std::uint64_t assemblies = 0;
  // With representations only: the B-rep bodies of the parts and the
  // triangles of each part's finest polygonal representation.
  std::uint64_t brepBodies = 0;
  std::uint64_t triangles = 0;
  // With representations only: the parts with neither, each counted once.
  std::uint64_t emptyParts = 0;

  // Parts, instances and assemblies placed.
  std::uint64_t Occurrences() const;

  // Representations are looked at (and lazy ones fed) only when asked for.
  // A structure deeper than 1024 levels or holding a cycle throws
  // Base_Exception, as the model's walk does.
  static ModelG_StructureCounts Of(const ModelData_Model& model, bool withRepresentations = false);

  // Why a structure of these counts is not expanded ("the product structure
  // holds N occurrences …, more than the 10000000 that are converted"), or
  // empty when it is within the bound.
  std::string Refusal() const;

  // Sums and products that stop at the largest 64-bit value.
  static std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b);
  static std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b);
};

}  // namespace ferrox
