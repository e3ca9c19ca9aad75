/*
 * Expresses a plane as an orthonormal frame and reads off a point's 2D coordinates as its offset
 * from the frame's origin, dotted with the X and Y directions.
 */
#include "kit/PMIG/BasePMIG_Helper.h"

#include <Geom_Plane.hxx>

namespace ferrox {

gp_Ax3 BasePMIG_Helper::PlaneAxes(const ModelData_Plane& plane) {
  if (const Handle(Geom_Plane) geometry = Handle(Geom_Plane)::DownCast(plane.Surface()); !geometry.IsNull()) {
    return geometry->Position();
  }
  // DownCast gives null both for no surface and for one that is not a Geom_Plane, so either ends
  // here.
  return gp_Ax3();
}

ModelData_Point2d BasePMIG_Helper::ProjectPointOnPlane(const ModelData_Plane& plane, const ModelData_Point& point) {
  const gp_Ax3 axes = PlaneAxes(plane);
  const gp_XYZ offset = point.Point().XYZ() - axes.Location().XYZ();
  return ModelData_Point2d(offset.Dot(axes.XDirection().XYZ()), offset.Dot(axes.YDirection().XYZ()));
}

}  // namespace ferrox
