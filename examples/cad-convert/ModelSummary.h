#pragma once

#include <cstddef>
#include <string>

#include "kit/Exchange/Base_ReaderSharedData.h"
#include "kit/ModelData/ModelData_Model.h"

// What cad-convert prints of a model: the counts of its summary line (every
// element once per instance path) and, for --dump, the product structure:
// assemblies, instances with their 12 matrix numbers, parts with their
// representations (B-rep bodies, poly levels with their triangle sets and
// triangles), each representation followed by its distinct appearances in
// the order first met ("appearance colour r g b a sets n", with the number
// of triangle sets or B-rep shapes that carry it).
struct ModelSummary {
  std::size_t parts = 0;
  std::size_t instances = 0;
  std::size_t assemblies = 0;
  std::size_t brepBodies = 0;
  std::size_t triangles = 0;
  // Distinct parts holding neither a B-rep body nor a triangle.
  std::size_t emptyParts = 0;
  std::string dump;

  // The counts are taken over the instance graph, each shared element once
  // with the number of paths that reach it; a structure above the kit's
  // bound of occurrences throws Base_Exception with the count. The dump walks
  // every path and is made only when asked for.
  static ModelSummary Of(const ferrox::ModelData_Model& model, bool withDump = true);
  // The lines "missing reference: <stored path> (instance <name>)" of a
  // reader's record, by the instances in the model's walk order (elements
  // the walk does not meet follow, by name).
  static std::string MissingReferences(const ferrox::ModelData_Model& model,
                                       const ferrox::Base_ReaderSharedData::MissingReferenceTable& record);
  // True when some part has a B-rep and no part has triangles.
  static bool NeedsMeshing(const ferrox::ModelData_Model& model);
};
