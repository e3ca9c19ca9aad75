#include "kit/ModelData/ModelData_IndexedTriangleSet.h"

#include <algorithm>
#include <string>

#include "kit/Base/BaseError_UnexpectedFormat.h"

namespace ferrox {

ModelData_IndexedTriangleSet::ModelData_IndexedTriangleSet(Floats positions, Floats normals, Indices indices)
    : myPositions(std::move(positions)), myNormals(std::move(normals)), myIndices(std::move(indices)) {
  if (myPositions.size() % 3 != 0) {
    throw BaseError_UnexpectedFormat("triangle set: " + std::to_string(myPositions.size()) +
                                     " position values are no whole points");
  }
  if (!myNormals.empty() && myNormals.size() != myPositions.size()) {
    throw BaseError_UnexpectedFormat("triangle set: " + std::to_string(myNormals.size() / 3) + " normals for " +
                                     std::to_string(myPositions.size() / 3) + " points");
  }
  if (myIndices.size() % 3 != 0) {
    throw BaseError_UnexpectedFormat("triangle set: " + std::to_string(myIndices.size()) +
                                     " indices are no whole triangles");
  }
  // The highest index first (a loop the compiler vectorises), the one named
  // only when it lies beyond the points.
  const std::size_t points = myPositions.size() / 3;
  std::uint32_t highest = 0;
  for (std::uint32_t index : myIndices) {
    highest = std::max(highest, index);
  }
  if (!myIndices.empty() && highest >= points) {
    for (std::uint32_t index : myIndices) {
      if (index >= points) {
        throw BaseError_UnexpectedFormat("triangle set: index " + std::to_string(index) + " beyond its " +
                                         std::to_string(points) + " points");
      }
    }
  }
}

}  // namespace ferrox
