#pragma once
// One field-report run: an input prepared as the remesh driver prepares it,
// its hierarchy built, and the orientation and then the position field solved
// on an Optimizer (hierarchical runs), with the measures the field report
// prints and its tests check.

#include "MeshGenerators.h"
#include "RemeshPreparation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace remesher_test {

struct FieldRun {
  Prepared prepared;
  std::vector<uint32_t> levelSizes; // n_l per level
  double orientationSeconds = 0, positionSeconds = 0;
  float orientationErrorBefore = 0, orientationErrorAfter = 0; // level 0, after resetSolution / the solve
  float positionErrorBefore = 0, positionErrorAfter = 0;
  size_t orientationSingularities = 0;
  long signedOrientationSingularities = 0; // value 1 counts +1, value rosy - 1 counts -1
  size_t positionSingularities = 0;
  uint64_t digest = 0; // XXH64 over every level's Q and O
};

// Runs on the threads the caller allows (tbb::global_control).
FieldRun solveField(const MatrixXu& F, const MatrixXf& V, const PrepareOptions& options);

} // namespace remesher_test
