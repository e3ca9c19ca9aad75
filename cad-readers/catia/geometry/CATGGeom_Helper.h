#pragma once

#include <Geom2d_Curve.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_XYZ.hxx>

#include <initializer_list>
#include <optional>

#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

class BaseGGeom_MDSurface;

// Conversions of schema values into OpenCASCADE values shared by the
// geometry drivers.
class CATGGeom_Helper
{
public:
    // The parameter value standing for "none found".
    static constexpr double NoParameter = 1.7976931348623157e308;

    static gp_XYZ ConvertMathPoint(const CATSchema_MathPoint& point) { return {point.x, point.y, point.z}; }
    // The direction divided by its length when that exceeds the smallest
    // normal double; unchanged otherwise.
    static gp_XYZ ConvertMathDirection(const CATSchema_MathDirection& direction);
    static gp_XYZ Normalised(const gp_XYZ& vector);

    // The three-axis placement of an axis: main direction the third
    // direction, X direction the first made normal to it, the Y direction
    // reversed (a left-handed placement) when the second direction points
    // against the right-handed one. None for directions that are not finite,
    // too short or parallel.
    static std::optional<gp_Ax3> ConvertAxis(const CATSchema_MathAxis& axis);
    // The placement with main direction D1 x D2 and X direction D1; none
    // for degenerate directions.
    static std::optional<gp_Ax2> ConvertAxis(const CATSchema_MathPoint& origin, const CATSchema_MathDirection& first,
                                             const CATSchema_MathDirection& second);
    // A plane's placement: main direction U x V, X direction U.
    static std::optional<gp_Ax2> ConvertMathPlaneAsAxis(const CATSchema_MathPlane& plane);

    // A surface parameter in the surface's own parameters: on a NURBS
    // surface (past offsets) with patch numbers, the knots of the patches
    // are added.
    static gp_Pnt2d ConvertSurParam(const CATSchema_SurParam& parameter, const CATSchema_Surface* surface);

    // The curve's parameter scale: the conics' stored scale over their
    // radius (the hypotenuse of the radii for ellipses), through edge
    // curves to the curve they wrap; 1 for every other curve.
    static double GetCurveScale(const CATSchema_Curve* curve);
    static double RecomputeSplineParameter(const CATSchema_PCurve* curve, const CATSchema_CrvParam& parameter);
    static double RecomputeNonSplineParameter(const CATSchema_PCurve* curve, double x)
    {
        return GetCurveScale(curve) * x;
    }
    static double RecomputeAnyParameter(const CATSchema_PCurve* curve, const CATSchema_CrvParam& parameter, bool raw);

    // The p-curve behind an entity, through edge curves; null when there is
    // none.
    static const CATSchema_PCurve* GetPCurve(const CATSchema_Entity* entity);

    // The curve between two parameters, reversed when a > b: a p-line as a
    // segment with the line's parameter, any other curve trimmed. Unchanged
    // when a bound is the no-parameter value or a equals b.
    static Handle(Geom2d_Curve) TrimPCurve(const CATSchema_PCurve* pcurve, const Handle(Geom2d_Curve)& curve, double a,
                                           double b);

    // The 2D curve of a p-line (reached from the entity through edge
    // curves) trimmed to the part of its line that lies in the surface's
    // parameter box, less 1e-6 at each end for every corner test passed:
    // the box of the schema surface when the built surface's parameters are
    // mapped, else the built surface's (a trimmed surface's basis), bounds
    // beyond 1e100 taken as 1e7. A coordinate in which the line hardly
    // moves (below 1e-6) is not tested. Another curve comes back unchanged;
    // so does the line when no corner test passes, unless it is unbounded:
    // then it is cut to the p-line's own parameters.
    static Handle(Geom2d_Curve) TrimToMax(const Handle(Geom2d_Curve)& curve, const BaseGGeom_MDSurface& surface,
                                          const CATSchema_Entity* entity);

    // True when every value is finite.
    static bool Finite(std::initializer_list<double> values);
};

} // namespace ferrox::internal
