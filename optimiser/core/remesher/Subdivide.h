#pragma once
// Refinement of a triangle mesh until no edge is longer than a given length:
// the longest remaining edge is split at its midpoint again and again, the
// directed-edge arrays kept consistent on the way.

#include "remesher/Common.h"

namespace instantMeshes {

// V2E, E2E, boundary and nonManifold describe F and V (as build_dedge leaves
// them) and are updated in place. Raises std::length_error "Subdivision would
// exceed 32-bit indices" before a split that would need a vertex number or a
// directed-edge number at or beyond 0xFFFFFFFF.
void subdivide(MatrixXu& F, MatrixXf& V, VectorXu& V2E, VectorXu& E2E, VectorXb& boundary, VectorXb& nonManifold,
               float maxLength, bool deterministic = false, const ProgressCallback& progress = {});

// The guard subdivide runs before each split: with `vertices` and `faces`
// the counts before it, raises std::length_error "Subdivision would exceed
// 32-bit indices" when the new vertex's number, or the directed-edge number
// 3 x faces after it (one new face on a boundary edge, two inside), would be
// at or beyond 0xFFFFFFFF, which stays reserved for INVALID.
void check_split_fits_indices(uint64_t vertices, uint64_t faces, bool boundaryEdge);

} // namespace instantMeshes
