#include "kit/ModelData/ModelData_OffsetSurface.h"

#include <Geom_OffsetSurface.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_OffsetSurface::ModelData_OffsetSurface(const ModelData_Surface& basis, double offset) {
  if (basis.IsNull()) ModelData_GeometryCheck::Fail("offset of an empty surface");
  ModelData_GeometryCheck::Finite(offset, "surface offset");
  mySurface = ModelData_GeometryCheck::Guard("offset surface", [&] {
    return Handle(Geom_Surface)(new Geom_OffsetSurface(basis.Surface(), offset, true));
  });
}

ModelData_OffsetSurface::ModelData_OffsetSurface(const ModelData_Surface& surface) noexcept {
  if (surface.Type() == 9) mySurface = surface.Surface();
}

double ModelData_OffsetSurface::Offset() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty offset surface");
  return Handle(Geom_OffsetSurface)::DownCast(mySurface)->Offset();
}

ModelData_Surface ModelData_OffsetSurface::BasisSurface() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty offset surface");
  return ModelData_Surface(Handle(Geom_OffsetSurface)::DownCast(mySurface)->BasisSurface());
}

}  // namespace ferrox
