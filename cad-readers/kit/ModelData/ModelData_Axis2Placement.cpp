/*
 * Builds a right-handed placement after checking its input, so that a bad location or a parallel X
 * direction is reported before an object exists.
 */
#include "kit/ModelData/ModelData_Axis2Placement.h"

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Axis2Placement::ModelData_Axis2Placement(const ModelData_Point& location,
                                                   const ModelData_Direction& mainDirection,
                                                   const ModelData_Direction& xDirection) {
  ModelData_GeometryCheck::Finite(location.X(), "placement location");
  ModelData_GeometryCheck::Finite(location.Y(), "placement location");
  ModelData_GeometryCheck::Finite(location.Z(), "placement location");
  const gp_Dir main = mainDirection.Dir();
  const gp_Dir x = xDirection.Dir();
  // gp_Ax2 raises an error for parallel directions, hence the guard. Otherwise it tilts X to be
  // normal to the axis: main (0,0,1) with X (1,0,1) gives X (1,0,0).
  myAxis = ModelData_GeometryCheck::Guard("placement with its X direction along its axis",
                                          [&] { return gp_Ax2(location.Point(), main, x); });
}

}  // namespace ferrox
