#pragma once

#include <cstddef>
#include <vector>

#include "kit/ModelData/ModelData_IndexedTriangleSet.h"

namespace ferrox {

// The triangle sets of a polygonal representation, as Get gives them.
class ModelData_PolyShapeList {
public:
  ModelData_PolyShapeList() = default;
  explicit ModelData_PolyShapeList(std::vector<ModelData_IndexedTriangleSet> sets) : mySets(std::move(sets)) {}

  std::size_t Size() const noexcept { return mySets.size(); }
  const ModelData_IndexedTriangleSet& Element(std::size_t index) const { return mySets.at(index); }

private:
  std::vector<ModelData_IndexedTriangleSet> mySets;
};

}  // namespace ferrox
