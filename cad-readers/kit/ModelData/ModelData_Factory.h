#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Curve.h"
#include "kit/ModelData/ModelData_Curve2d.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// Kit geometry values over OpenCASCADE geometry that already exists. The
// value shares the handle (no copy); its Type() tells its kind, and the
// kit class of that kind takes it by its checked cast. An empty handle
// gives an empty value.
class FERROX_EXPORT ModelData_Factory {
public:
  static ModelData_Curve Create(const Handle(Geom_Curve)& curve) noexcept { return ModelData_Curve(curve); }
  static ModelData_Curve2d Create(const Handle(Geom2d_Curve)& curve) noexcept { return ModelData_Curve2d(curve); }
  static ModelData_Surface Create(const Handle(Geom_Surface)& surface) noexcept { return ModelData_Surface(surface); }
};

}  // namespace ferrox
