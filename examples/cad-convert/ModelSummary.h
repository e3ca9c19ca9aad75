#pragma once

#include <cstddef>
#include <string>

#include "kit/ModelData/ModelData_Model.h"

// What cad-convert prints of a model: the counts of its summary line (every
// element once per instance path) and, for --dump, the product structure.
struct ModelSummary {
  std::size_t parts = 0;
  std::size_t instances = 0;
  std::size_t assemblies = 0;
  std::size_t brepBodies = 0;
  std::size_t triangles = 0;
  std::string dump;

  static ModelSummary Of(const ferrox::ModelData_Model& model);
  // True when some part has a B-rep and no part has triangles.
  static bool NeedsMeshing(const ferrox::ModelData_Model& model);
};
