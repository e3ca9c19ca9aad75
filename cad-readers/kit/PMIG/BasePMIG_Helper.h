#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Plane.h"
#include "kit/ModelData/ModelData_Point.h"
#include "kit/ModelData/ModelData_Point2d.h"

namespace ferrox {

class FERROX_EXPORT BasePMIG_Helper {
public:
  // The plane's placement; the model's XY placement for an empty plane.
  static gp_Ax3 PlaneAxes(const ModelData_Plane& plane);
  // The point's coordinates along the plane's X and Y directions, from the
  // plane's origin: the 2D point of its orthogonal projection.
  static ModelData_Point2d ProjectPointOnPlane(const ModelData_Plane& plane, const ModelData_Point& point);
};

}  // namespace ferrox
