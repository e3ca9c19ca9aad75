#pragma once

#include <Geom_Surface.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Point.h"

namespace ferrox {

// What every surface holds: the OpenCASCADE surface, shared by copies, and
// its evaluation.
class FERROX_EXPORT ModelData_SurfaceImpl {
public:
  ModelData_SurfaceImpl() = default;
  explicit ModelData_SurfaceImpl(const Handle(Geom_Surface)& surface) noexcept : mySurface(surface) {}

  bool IsNull() const noexcept { return mySurface.IsNull(); }
  const Handle(Geom_Surface)& Surface() const noexcept { return mySurface; }

  // Throws Base_Exception on an empty surface or parameters OpenCASCADE refuses.
  ModelData_Point Value(double u, double v) const;

protected:
  Handle(Geom_Surface) mySurface;
};

}  // namespace ferrox
