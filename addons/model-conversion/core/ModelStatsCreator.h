#pragma once
// Counts parts, instances, assemblies, triangles and B-rep representations of
// a model into a ModelStats, each element once per path from a root.

#include "ModelStats.h"
#include "kit/ModelData/ModelData_Model.h"

namespace orv {

// Adds the model's counts to stats. The counts are taken over the instance
// graph: a shared part or sub-assembly is looked at once and its counts
// multiplied by the number of places it is used, so a sub-assembly used
// twice at each of many levels is not walked path by path. Counts stop at
// the largest value a count holds. A structure holding a cycle or deeper
// than 1024 levels throws ferrox::Base_Exception.
void addModelStats(const ferrox::ModelData_Model& model, ModelStats& stats);

} // namespace orv
