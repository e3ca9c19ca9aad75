#pragma once
// Gives every vertex of an index buffer a single fan of triangles: where
// several separate fans meet at one vertex (a bow-tie), every fan but the
// last one met in half-edge order moves to its own copy of the vertex.
#include "base/ArrayHandles.h"
#include "base/Status.h"

#include <cstddef>
#include <cstdint>

namespace tsn {

// coordinates holds dimension values per vertex; copies are appended there
// and the index buffer entries of the moved fans are rewritten. added counts
// the copies. When the half-edge structure cannot be built (an edge with
// three triangles, ...) that failure is returned and nothing is changed.
Status splitNonManifoldVertices(UIntVector& indices, DoubleVector& coordinates, std::size_t dimension,
                                std::uint64_t& added);

} // namespace tsn
