/*
 * Compares the 3 by 4 matrix of a placement with the identity, entry by entry.
 */
#include "kit/Algo/Algo_Transform.h"

#include <cmath>

namespace ferrox {

bool Algo_Transform::IsIdentity(const ModelData_Transformation& transformation, double tolerance) {
  const gp_Trsf& trsf = transformation.Trsf();
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 4; ++column) {
      const double expected = row == column ? 1.0 : 0.0;
      // Negated so that a NaN entry, which fails every comparison, gives false.
      if (!(std::abs(trsf.Value(row, column) - expected) <= tolerance)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace ferrox
