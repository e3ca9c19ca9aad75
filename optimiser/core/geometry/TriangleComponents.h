#pragma once
// Edge-connected pieces of a triangle mesh: two triangles belong to one
// component when they share an edge; triangles that meet only at a vertex do
// not. Non-manifold edges link all their triangles.
#include "base/ArrayHandles.h"
#include "base/Status.h"

#include <cstdint>

namespace tsn {

// componentIds receives one id per triangle; components are numbered in the
// order of their lowest triangle. positions gives the vertex count (three
// reals per vertex). Always succeeds; the status is also copied into status.
Status labelTriangleComponents(Status& status, const UIntVector& indices, const DoubleVector& positions,
                               UIntVector& componentIds, std::uint32_t& componentCount);

} // namespace tsn
