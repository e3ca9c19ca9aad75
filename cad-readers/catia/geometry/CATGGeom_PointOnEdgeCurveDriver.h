#pragma once

#include <gp_Pnt.hxx>

#include <optional>

#include "kit/Generator/Base_GDriverContext.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

// The position of a point given by its parameters on edge curves: the mean
// of its evaluations on the surface p-curve below each curve it lies on.
// A curve whose surface or p-curve cannot be built, whose parameters lie
// beyond OpenCASCADE's infinite values or whose evaluation fails is left out
// with its message; none when no curve could be evaluated.
class CATGGeom_PointOnEdgeCurveDriver
{
public:
    static std::optional<gp_Pnt> Paste(const CATSchema_PointOnEdgeCurve& point, Base_GDriverContext& context);
};

} // namespace ferrox::internal
