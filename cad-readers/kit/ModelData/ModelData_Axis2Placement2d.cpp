/*
 * Builds a placement of the plane from a checked location, a direction and a sense. With X (1,0),
 * Y becomes (0,1) when direct and (0,-1) when not.
 */
#include "kit/ModelData/ModelData_Axis2Placement2d.h"

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Axis2Placement2d::ModelData_Axis2Placement2d(const ModelData_Point2d& location,
                                                       const ModelData_Direction2d& xDirection, bool isDirect) {
  ModelData_GeometryCheck::Finite(location.X(), "placement location");
  ModelData_GeometryCheck::Finite(location.Y(), "placement location");
  myAxis = gp_Ax22d(location.Point(), xDirection.Dir(), isDirect);
}

}  // namespace ferrox
