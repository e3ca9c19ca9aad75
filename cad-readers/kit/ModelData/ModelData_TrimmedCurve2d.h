#pragma once

#include "kit/ModelData/ModelData_Curve2d.h"

namespace ferrox {

// A piece of a curve of the plane between two of its parameters, over
// Geom2d_TrimmedCurve (the same parametrisation as the basis). An empty
// basis, a non-finite bound, first >= last, or bounds outside a bounded
// basis are refused with a Base_Exception.
class FERROX_EXPORT ModelData_TrimmedCurve2d : public ModelData_Curve2d {
public:
  ModelData_TrimmedCurve2d() = default;
  ModelData_TrimmedCurve2d(const ModelData_Curve2d& basis, double first, double last);
  explicit ModelData_TrimmedCurve2d(const ModelData_Curve2d& curve) noexcept;

  ModelData_Curve2d BasisCurve() const;
};

}  // namespace ferrox
