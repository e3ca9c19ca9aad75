#pragma once

#include <cstddef>

#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox::test {

// What a mesh check sees in the triangles of all sets of a polygonal
// representation, vertices at equal positions taken as one: a closed mesh
// has every edge in exactly two triangles, zero-length edges included.
struct MeshClosure {
  std::size_t triangles = 0;
  std::size_t collapsed = 0;       // triangles with two corners at one position
  std::size_t edgesNotTwice = 0;   // edges not in exactly two triangles
  std::size_t unusedNodes = 0;     // nodes of a set that no triangle of it uses
  std::size_t badIndices = 0;      // corners naming no node of their set
  std::size_t normalsMissing = 0;  // sets whose normals are not one per node
};

MeshClosure ClosureOf(const ferrox::ModelData_PolyRepresentation& poly);

}  // namespace ferrox::test
