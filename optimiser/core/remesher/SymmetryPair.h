#pragma once
// Which orientation symmetry (rosy) a position lattice (posy) can be solved
// and extracted with. Matching a neighbour's orientation turns its frame by a
// multiple of 360°/rosy, and the position smoothing, the graph extraction and
// the position singularities read the neighbour's lattice in that turned
// frame. The square lattice (posy 4) is invariant only under quarter turns
// and the triangular one (posy 3) only under sixth turns, so rosy 6 with
// posy 4 and rosy 4 with posy 3 give wrong lattice offsets on many links
// (holes, boundary edges on closed input, edges of more than two polygons).

namespace instantMeshes {

// True for rosy 2 or 4 with posy 4 and rosy 2 or 6 with posy 3.
bool symmetryPairFits(int rosy, int posy);

// Throws std::runtime_error naming the pair and the fitting ones when it
// does not fit.
void requireFittingSymmetryPair(int rosy, int posy);

} // namespace instantMeshes
