#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/Base/Base_Allocator.h"
#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Appearance.h"

namespace ferrox {

// Triangles over a point list: float positions (x, y, z per point), float
// normals (none, or one per point) and 32-bit indices (three per triangle),
// with an appearance. The index list is checked against the point count
// when it is set.
class FERROX_EXPORT ModelData_IndexedTriangleSet {
public:
  using Floats = std::vector<float, Base_Allocator<float>>;
  using Indices = std::vector<std::uint32_t, Base_Allocator<std::uint32_t>>;

  ModelData_IndexedTriangleSet() = default;
  // Throws BaseError_UnexpectedFormat when the positions are not whole
  // points, the normals are neither empty nor one per point, the indices are
  // not whole triangles, or an index names no point.
  ModelData_IndexedTriangleSet(Floats positions, Floats normals, Indices indices);

  std::size_t NumberOfVertices() const noexcept { return myPositions.size() / 3; }
  std::size_t NumberOfFaces() const noexcept { return myIndices.size() / 3; }
  bool HasNormals() const noexcept { return !myNormals.empty(); }
  const Floats& Positions() const noexcept { return myPositions; }
  const Floats& Normals() const noexcept { return myNormals; }
  const Indices& TriangleIndices() const noexcept { return myIndices; }

  const ModelData_Appearance& Appearance() const noexcept { return myAppearance; }
  void SetAppearance(const ModelData_Appearance& appearance) { myAppearance = appearance; }

private:
  Floats myPositions;
  Floats myNormals;
  Indices myIndices;
  ModelData_Appearance myAppearance;
};

}  // namespace ferrox
