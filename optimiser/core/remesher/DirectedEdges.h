#pragma once
// Directed edges of a mesh with faces of one degree (3 or 4 rows): one
// outgoing edge per vertex (V2E), the opposite of every directed edge (E2E),
// and per-vertex boundary and non-manifold flags. Edge deg * f + k runs from
// F(k, f) to F((k + 1) % deg, f).

#include "remesher/Common.h"

namespace instantMeshes {

// Fills V2E (vertex count = columns of V), E2E (deg * faces), boundary and
// nonManifold. A vertex index at or beyond the vertex count raises
// std::runtime_error "Mesh data contains an out-of-bounds vertex reference!".
// E2E[E2E[e]] == e holds for every recorded pair: an edge whose direction or
// whose opposite direction has more than one candidate is left unpaired and
// marks both ends non-manifold.
void build_dedge(const MatrixXu& F, const MatrixXf& V, VectorXu& V2E, VectorXu& E2E,
                 VectorXb& boundary, VectorXb& nonManifold,
                 const ProgressCallback& progress = {}, bool quiet = false);

// E2E and nonManifold exactly as build_dedge fills them, without the vertex
// classification (V2E, boundary): for callers that step across faces only.
void build_opposite_edges(const MatrixXu& F, const MatrixXf& V, VectorXu& E2E, VectorXb& nonManifold);

} // namespace instantMeshes
