#include "kit/ModelData/ModelData_Direction2d.h"

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Direction2d& ModelData_Direction2d::Transform(const ModelData_Transformation2d& transformation) noexcept {
  const gp_XY image = transformation.Applied(gp_XY(myX, myY));
  myX = image.X();
  myY = image.Y();
  Normalize();
  return *this;
}

gp_Dir2d ModelData_Direction2d::Dir() const {
  ModelData_GeometryCheck::Finite(myX, "direction");
  ModelData_GeometryCheck::Finite(myY, "direction");
  if (std::hypot(myX, myY) < 0.5) {
    ModelData_GeometryCheck::Fail("direction of zero length");
  }
  return gp_Dir2d(myX, myY);
}

}  // namespace ferrox
