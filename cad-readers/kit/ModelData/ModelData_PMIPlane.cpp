/*
 * Wraps a plane in a shared PMI object and derives its placement from the underlying Geom_Plane.
 */
#include "kit/ModelData/ModelData_PMIPlane.h"

#include <Geom_Plane.hxx>

namespace ferrox {

int ModelData_PMIPlane::Impl::TypeId() const noexcept { return ModelData_TI_PMIPlane; }

ModelData_PMIPlane::ModelData_PMIPlane(const ModelData_Plane& plane) : ModelData_BaseObject(new Impl(plane)) {}

ModelData_PMIPlane::ModelData_PMIPlane(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_TI_PMIPlane, ModelData_TI_PMIPlane) {}

ModelData_Plane ModelData_PMIPlane::Plane() const { return IsNull() ? ModelData_Plane() : ImplAs<Impl>()->plane; }

ModelData_Axis3Placement ModelData_PMIPlane::Placement() const {
  const ModelData_Plane plane = Plane();
  // DownCast gives a null handle when there is no surface or it is not a Geom_Plane; both cases
  // end in the default placement below, so callers get a placement without testing first.
  if (const Handle(Geom_Plane) geometry = Handle(Geom_Plane)::DownCast(plane.Surface()); !geometry.IsNull()) {
    return ModelData_Axis3Placement(geometry->Position());
  }
  return ModelData_Axis3Placement();
}

}  // namespace ferrox
