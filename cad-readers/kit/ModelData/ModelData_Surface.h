#pragma once

#include "kit/ModelData/ModelData_SurfaceImpl.h"

namespace ferrox {

// A surface: a thin handle over an OpenCASCADE surface; copies share it.
// Type() codes: 0 undefined (also an empty surface), 1 plane, 2 cylinder,
// 3 cone, 4 sphere, 5 torus, 6 linear extrusion, 7 revolution, 8 B-spline,
// 9 offset, 10 rectangular trimmed, 11 Bezier. The derived classes build
// their kind and take a surface of their kind from a base surface (empty
// otherwise).
class FERROX_EXPORT ModelData_Surface : public ModelData_SurfaceImpl {
public:
  ModelData_Surface() = default;
  explicit ModelData_Surface(const Handle(Geom_Surface)& surface) noexcept : ModelData_SurfaceImpl(surface) {}

  int Type() const noexcept;
  // The parameter bounds (infinite ones as OpenCASCADE gives them, about
  // 2e100). Throw Base_Exception on an empty surface.
  double UMin() const;
  double UMax() const;
  double VMin() const;
  double VMax() const;

  bool operator==(const ModelData_Surface& other) const noexcept { return mySurface == other.mySurface; }

  static int TypeOf(const Handle(Geom_Surface)& surface) noexcept;
};

}  // namespace ferrox
