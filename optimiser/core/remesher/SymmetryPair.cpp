/*
 * Keeps the accepted pairs in one predicate that the throwing check calls too, so both agree on
 * the same four pairs, and a posy other than 3 or 4 is refused.
 */
#include "remesher/SymmetryPair.h"

#include <stdexcept>
#include <string>

namespace instantMeshes {

bool symmetryPairFits(int rosy, int posy) {
  if (posy == 4) return rosy == 2 || rosy == 4;
  if (posy == 3) return rosy == 2 || rosy == 6;
  return false;
}

void requireFittingSymmetryPair(int rosy, int posy) {
  if (symmetryPairFits(rosy, posy)) return;
  throw std::runtime_error("Unsupported symmetry pair: rosy " + std::to_string(rosy) + " with posy " +
                           std::to_string(posy) + " (posy 4 takes rosy 2 or 4, posy 3 takes rosy 2 or 6)!");
}

} // namespace instantMeshes
