#pragma once

#include <Geom_BSplineSurface.hxx>

#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// A B-spline surface, over Geom_BSplineSurface (Algo_MakeBSplineHelper
// builds them from a file's values).
class FERROX_EXPORT ModelData_BSplineSurface : public ModelData_Surface {
public:
  ModelData_BSplineSurface() = default;
  explicit ModelData_BSplineSurface(const Handle(Geom_BSplineSurface)& surface) noexcept : ModelData_Surface(surface) {}
  explicit ModelData_BSplineSurface(const ModelData_Surface& surface) noexcept {
    if (surface.Type() == 8) mySurface = surface.Surface();
  }

  Handle(Geom_BSplineSurface) BSplineSurface() const noexcept {
    return Handle(Geom_BSplineSurface)::DownCast(mySurface);
  }
};

}  // namespace ferrox
