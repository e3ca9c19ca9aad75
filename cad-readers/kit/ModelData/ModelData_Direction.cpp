/*
 * Normalizes a direction without throwing and leaves refusal to the conversion to gp_Dir.
 */
#include "kit/ModelData/ModelData_Direction.h"

#include <cfloat>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Direction::ModelData_Direction(double x, double y, double z) noexcept : myXYZ(x, y, z) {
  const double length = myXYZ.Modulus();
  if (length > DBL_MIN) {
    myXYZ /= length;
  }
}

gp_Dir ModelData_Direction::Dir() const {
  ModelData_GeometryCheck::Finite(myXYZ.X(), "direction");
  ModelData_GeometryCheck::Finite(myXYZ.Y(), "direction");
  ModelData_GeometryCheck::Finite(myXYZ.Z(), "direction");
  // (0, 3, 4) is stored as (0, 0.6, 0.8) with length 1, while (0, 0, 0) stays at 0, so 0.5
  // separates the two cases. NaN would pass this comparison, hence the earlier checks.
  if (myXYZ.Modulus() < 0.5) {
    ModelData_GeometryCheck::Fail("direction of zero length");
  }
  return gp_Dir(myXYZ);
}

}  // namespace ferrox
