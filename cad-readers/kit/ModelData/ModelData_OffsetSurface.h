#pragma once

#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// The surface at a distance along the normal of a basis surface, over Geom_OffsetSurface. An
// empty basis or a non-finite offset is refused.
class FERROX_EXPORT ModelData_OffsetSurface : public ModelData_Surface {
public:
  ModelData_OffsetSurface() = default;
  ModelData_OffsetSurface(const ModelData_Surface& basis, double offset);
  explicit ModelData_OffsetSurface(const ModelData_Surface& surface) noexcept;

  double Offset() const;
  ModelData_Surface BasisSurface() const;
};

}  // namespace ferrox
