#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>

#include <cstdint>
#include <utility>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Curve2d.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// Algorithms between surfaces, the curves on them and the edges they carry.
class FERROX_EXPORT Algo_Surface {
public:
  // Moves a B-spline surface's V parameter onto [first, last] in place (its
  // V knots scaled and shifted, BSplCLib::Reparametrize). False, with the
  // surface unchanged, for a surface of another kind or bounds that are not
  // finite and increasing.
  static bool ReparametrizeV(const ModelData_Surface& surface, double first, double last);

  // The curve of space that a curve of the surface's parameter plane traces
  // on it, over the 2D curve's range and with its parameter
  // (Approx_CurveOnSurface, C1, degree up to 14, within the tolerance). A
  // null handle when either is empty, the range is unbounded or the
  // approximation fails.
  static Handle(Geom_Curve) MakeCurve(const ModelData_Curve2d& curve, const ModelData_Surface& surface,
                                      double tolerance);

  // Gives the edge the p-curve on the surface over the p-curve's range
  // (BRep_Builder::UpdateEdge and Range), after checking that the p-curve's
  // ends, put on the surface, lie within the first tolerance of the edge's
  // vertices, and, when the edge has a curve of space, that the p-curve's
  // middle lies within the second tolerance of it. An edge that already has
  // a different p-curve on the surface (the other side of a seam of a closed
  // surface) keeps it, and the new one becomes the p-curve of the edge's
  // orientation as given. False, with the edge unchanged, when a check
  // fails or an input is empty. The face identity and the flag are accepted
  // for the callers; nothing here depends on them.
  static bool AddPCurve(const TopoDS_Edge& edge, const Handle(Geom2d_Curve)& pcurve,
                        const Handle(Geom_Surface)& surface, std::pair<double, double> tolerances,
                        std::int64_t faceIdentity, bool flag);
};

}  // namespace ferrox
