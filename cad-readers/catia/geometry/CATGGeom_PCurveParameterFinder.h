#pragma once

#include <array>

#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

// The parameters on a p-curve of an edge's start and end points, taken
// directly where a point records one on the p-curve, else mapped through
// the tree of edge curves that holds both the p-curve and the point's curve.
// A parameter not found is CATGGeom_Helper::NoParameter.
class CATGGeom_PCurveParameterFinder
{
public:
    static std::array<double, 2> FindVerticiesParameters(const CATSchema_Edge& edge, const CATSchema_PCurve& pcurve,
                                                         const CATSchema_EdgeCurve* edgeCurve);
};

} // namespace ferrox::internal
