#pragma once
// Pairs the triangles of a mesh read from polygons back into quads: two
// triangles that share an edge and carry the same polygon id. The info
// command counts quads with it and the OBJ writer writes them.
#include "base/ArrayHandles.h"
#include "base/Status.h"

namespace tsn {

// Greedy in triangle order: each triangle not used yet takes the first of its
// half-edges (3t, 3t + 1, 3t + 2) whose opposite lies in an unused triangle
// with the same polygon id. Pairs are appended as (earlier, partner), the
// others to singles; a triangle beyond the polygon ids stays single. Always
// succeeds.
Status pairQuadTriangles(Status& status, const UIntVector& indices, const DoubleVector& positions,
                         const UIntVector& polygonIds, UIntVector& singles, UIntVector& pairs);

} // namespace tsn
