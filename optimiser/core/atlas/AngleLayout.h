#pragma once
// Least-squares layout of a chart from one angle per triangle corner. Each
// triangle asks for its edge from corner 0 to corner 2 to be the edge from
// corner 0 to corner 1 turned clockwise by the corner-0 angle and scaled by
// the law of sines; the last two UV vertices are pinned, n - 1 at (0, 0) and
// n - 2 at (0, 1), which fixes position, rotation and scale.
#include "base/ArrayHandles.h"

namespace tsn {

// Writes all u, v of uvs and returns true, also for an empty index array.
// Returns false with the error line "Unable to reconstruct angles." and
// uvs untouched when the system cannot be solved (a UV vertex below n - 2
// that no triangle uses, fewer than three UV vertices, angles that are not
// numbers).
bool layoutFromAngles(const UIntVector& uvIndices, const DoubleVector& angles, DoubleVector& uvs);

} // namespace tsn
