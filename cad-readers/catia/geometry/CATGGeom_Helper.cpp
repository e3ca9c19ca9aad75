/*
 * Turns schema axes, planes and parameters into OpenCASCADE placements and parameter values, and
 * cuts 2D curves to a range. Directions are scaled to unit length and checked before they reach
 * gp_Dir, which throws on a zero vector; a placement that fails the check comes back as nullopt.
 * Curve parameters take a knot conversion for splines and a scale factor for conics. TrimToMax
 * works out a range from a surface's box and hands it to TrimPCurve, which does the cutting. The
 * functions keep no state between calls, so they can be called in any order.
 */
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/CATGGeom_Helper.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"

namespace ferrox::internal {
namespace {

// Lengths at or below this are zero or subnormal, too imprecise to divide by.
constexpr double SmallestNormal = std::numeric_limits<double>::min();

bool Usable(const gp_XYZ& vector)
{
    return CATGGeom_Helper::Finite({vector.X(), vector.Y(), vector.Z()}) && vector.Modulus() > SmallestNormal;
}

gp_XYZ Direction(const CATSchema_MathDirection& d)
{
    return CATGGeom_Helper::ConvertMathDirection(d);
}

} // namespace

bool CATGGeom_Helper::Finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

// A zero or tiny vector comes back as it was, and a NaN length fails the comparison too, so the
// result is not certain to have length 1. Callers test it with Usable afterwards.
gp_XYZ CATGGeom_Helper::Normalised(const gp_XYZ& vector)
{
    const double length = vector.Modulus();
    return length > SmallestNormal ? vector / length : vector;
}

gp_XYZ CATGGeom_Helper::ConvertMathDirection(const CATSchema_MathDirection& direction)
{
    return Normalised(gp_XYZ(direction.x, direction.y, direction.z));
}

std::optional<gp_Ax3> CATGGeom_Helper::ConvertAxis(const CATSchema_MathAxis& axis)
{
    const gp_XYZ origin = ConvertMathPoint(axis.origin);
    const gp_XYZ x = Direction(axis.first);
    const gp_XYZ n = Direction(axis.third);
    const gp_XYZ second = Direction(axis.second);
    if (!Finite({origin.X(), origin.Y(), origin.Z()}) || !Usable(x) || !Usable(n) || !Usable(second)) {
        return std::nullopt;
    }
    // For unit n this double cross product is x minus its part along n. With n = (0, 0, 1) and x =
    // (0.6, 0, 0.8), x × n is (0, -0.6, 0), n × that is (0.6, 0, 0), and normalising gives (1, 0,
    // 0).
    const gp_XYZ xDirection = Normalised(n.Crossed(x.Crossed(n)));
    // Parallel x and n leave a vector of almost no length, which Normalised may return unscaled.
    // The result has length 1 or nearly 0, so 0.5 separates the two cases.
    if (!Usable(xDirection) || xDirection.Modulus() < 0.5) {
        return std::nullopt;
    }
    const gp_XYZ yDirection = Normalised(n.Crossed(xDirection));
    gp_Ax3 placement{gp_Pnt(origin), gp_Dir(n), gp_Dir(xDirection)};
    // Rounding can push the cosine slightly past -1 or 1, where acos would return NaN and the test
    // below would never hold.
    const double cosine = std::clamp(yDirection.Dot(second) / second.Modulus(), -1.0, 1.0);
    // Only a second direction within 1e-7 radians of exactly opposite flips Y. One that is merely
    // skewed leaves the placement right-handed.
    if (M_PI - std::acos(cosine) <= 1e-7) {
        placement.YReverse();
    }
    return placement;
}

std::optional<gp_Ax2> CATGGeom_Helper::ConvertAxis(const CATSchema_MathPoint& origin,
                                                   const CATSchema_MathDirection& first,
                                                   const CATSchema_MathDirection& second)
{
    const gp_XYZ point = ConvertMathPoint(origin);
    const gp_XYZ d1 = Direction(first);
    // The second direction needs no check of its own: if it is zero, not finite or parallel to the
    // first, the cross product fails the test below. It need not be perpendicular to the first, as
    // only the plane they span matters.
    const gp_XYZ n = Normalised(Normalised(d1.Crossed(Direction(second))));
    if (!Finite({point.X(), point.Y(), point.Z()}) || !Usable(d1) || !Usable(n) || n.Modulus() < 0.5) {
        return std::nullopt;
    }
    return gp_Ax2(gp_Pnt(point), gp_Dir(n), gp_Dir(d1));
}

std::optional<gp_Ax2> CATGGeom_Helper::ConvertMathPlaneAsAxis(const CATSchema_MathPlane& plane)
{
    return ConvertAxis(plane.origin, plane.first, plane.second);
}

gp_Pnt2d CATGGeom_Helper::ConvertSurParam(const CATSchema_SurParam& parameter, const CATSchema_Surface* surface)
{
    const CATSchema_Entity* current = surface;
    // Each pass steps from an offset surface to its base: the second link if there is one,
    // otherwise the first surface linked by a procedural offset. The depth limit ends the walk
    // when links form a cycle.
    for (int depth = 0; depth < 1000; ++depth) {
        const auto* offset = dynamic_cast<const CATSchema_OffsetSurface*>(current);
        if (offset == nullptr) {
            break;
        }
        const auto& links = offset->LinkedEntities();
        if (links.size() >= 2) {
            current = links[1];
        } else if (const auto* procedural =
                       links.empty() ? nullptr : dynamic_cast<const CATSchema_ProcOffsetSurface*>(links[0])) {
            // If the procedural offset links no surface, this null ends the walk and the parameter
            // is returned without any knot added.
            current = nullptr;
            for (const CATSchema_Entity* link : procedural->LinkedEntities()) {
                if (dynamic_cast<const CATSchema_Surface*>(link) != nullptr) {
                    current = link;
                    break;
                }
            }
        } else {
            break;
        }
    }
    double u = parameter.u;
    double v = parameter.v;
    const auto* nurbs = dynamic_cast<const CATSchema_NURBSSurface*>(current);
    if (nurbs != nullptr && parameter.hasPatches) {
        // Gives the knot at which a patch starts. With knots {0, 2, 5} and indexOffset 0, span 2
        // gives index 1 and knot 2, so a local u of 0.5 becomes 2.5. Span 0 takes the first knot
        // whatever the offset, and an index out of range adds 0.
        auto knot = [](const CATSchema_KnotVector& knots, std::int32_t span) {
            if (knots.knots.empty()) {
                return 0.0;
            }
            if (span == 0) {
                return knots.knots.front();
            }
            const std::int64_t index = std::int64_t(span) - 1 + knots.indexOffset;
            return index >= 0 && index < std::int64_t(knots.knots.size()) ? knots.knots[std::size_t(index)] : 0.0;
        };
        u += knot(nurbs->uKnots, parameter.uPatch);
        v += knot(nurbs->vKnots, parameter.vPatch);
    }
    return {u, v};
}

double CATGGeom_Helper::GetCurveScale(const CATSchema_Curve* curve)
{
    const CATSchema_Entity* current = curve;
    // A first link that is missing or not a curve makes current null, which fails every cast below
    // and gives a scale of 1.
    for (int depth = 0; depth < 1000 && dynamic_cast<const CATSchema_EdgeCurve*>(current) != nullptr; ++depth) {
        const auto& links = current->LinkedEntities();
        current = links.empty() ? nullptr : dynamic_cast<const CATSchema_Curve*>(links[0]);
    }
    if (const auto* circle = dynamic_cast<const CATSchema_Circle*>(current)) {
        return circle->parameterScale / circle->radius;
    }
    if (const auto* ellipse = dynamic_cast<const CATSchema_Ellipse*>(current)) {
        // Radii 3 and 4 have hypotenuse 5, so a stored scale of 10 gives 2.
        return ellipse->parameterScale / std::hypot(ellipse->firstRadius, ellipse->secondRadius);
    }
    if (const auto* circle = dynamic_cast<const CATSchema_PCircle*>(current)) {
        return circle->parameterScale / circle->radius;
    }
    if (const auto* ellipse = dynamic_cast<const CATSchema_PEllipse*>(current)) {
        return ellipse->parameterScale / std::hypot(ellipse->majorRadius, ellipse->minorRadius);
    }
    return 1.0;
}

double CATGGeom_Helper::RecomputeSplineParameter(const CATSchema_PCurve* curve, const CATSchema_CrvParam& parameter)
{
    if (const auto* spline = dynamic_cast<const CATSchema_PSpline*>(curve)) {
        return spline->knots.ComputeParam(parameter);
    }
    if (const auto* nurbs = dynamic_cast<const CATSchema_PNURBS*>(curve)) {
        return nurbs->knots.ComputeParam(parameter);
    }
    return parameter.local;
}

// The raw flag skips only the knot conversion; the scale is applied either way. A PCircle with
// radius 4 and parameterScale 2 turns a local value of 6 into 6 * 0.5 = 3.
double CATGGeom_Helper::RecomputeAnyParameter(const CATSchema_PCurve* curve, const CATSchema_CrvParam& parameter,
                                              bool raw)
{
    const double x = raw ? parameter.local : RecomputeSplineParameter(curve, parameter);
    return x * GetCurveScale(curve);
}

const CATSchema_PCurve* CATGGeom_Helper::GetPCurve(const CATSchema_Entity* entity)
{
    for (int depth = 0; depth < 1000 && dynamic_cast<const CATSchema_EdgeCurve*>(entity) != nullptr; ++depth) {
        const auto& links = entity->LinkedEntities();
        entity = links.empty() ? nullptr : links[0];
    }
    return dynamic_cast<const CATSchema_PCurve*>(entity);
}

Handle(Geom2d_Curve) CATGGeom_Helper::TrimPCurve(const CATSchema_PCurve* pcurve, const Handle(Geom2d_Curve)& curve,
                                                 double a, double b)
{
    // NoParameter is the largest finite double, so Finite would let it through and it needs its
    // own test. Equal bounds must stop here because a curve of zero parameter length cannot be
    // built.
    if (curve.IsNull() || a == NoParameter || b == NoParameter || a == b || !Finite({a, b})) {
        return curve;
    }
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    Handle(Geom2d_Curve) trimmed;
    const auto* line = dynamic_cast<const CATSchema_PLine*>(pcurve);
    if (line != nullptr && (curve->IsKind(STANDARD_TYPE(Geom2d_Line)) ||
                            curve->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve)))) {
        // The segment keeps the line's parameter: its point at t is O + t D.
        const gp_XY origin(line->origin.u, line->origin.v);
        gp_XY direction(line->direction.u, line->direction.v);
        if (curve->IsKind(STANDARD_TYPE(Geom2d_Line))) {
            // A Geom2d_Line has a unit direction, so its parameter measures length. Using that
            // direction keeps the segment in step with the curve: with (0.6, 0.8), t = 5 lies (3,
            // 4) from the origin.
            direction = Handle(Geom2d_Line)::DownCast(curve)->Direction().XY();
        }
        TColgp_Array1OfPnt2d poles(1, 2);
        poles(1) = gp_Pnt2d(origin + lo * direction);
        poles(2) = gp_Pnt2d(origin + hi * direction);
        TColStd_Array1OfReal knots(1, 2);
        knots(1) = lo;
        knots(2) = hi;
        TColStd_Array1OfInteger multiplicities(1, 2);
        // Two knots of multiplicity 2 match two poles at degree 1 (4 = 2 + 1 + 1), and the segment
        // is linear in t from lo to hi.
        multiplicities.Init(2);
        trimmed = new Geom2d_BSplineCurve(poles, knots, multiplicities, 1);
    } else {
        trimmed = new Geom2d_TrimmedCurve(curve, lo, hi);
    }
    return a > b ? trimmed->Reversed() : trimmed;
}

Handle(Geom2d_Curve) CATGGeom_Helper::TrimToMax(const Handle(Geom2d_Curve)& curve, const BaseGGeom_MDSurface& surface,
                                                const CATSchema_Entity* entity)
{
    const CATSchema_Entity* current = entity;
    for (int depth = 0; depth < 1000 && dynamic_cast<const CATSchema_EdgeCurve*>(current) != nullptr; ++depth) {
        const auto& links = current->LinkedEntities();
        current = links.empty() ? nullptr : links[0];
    }
    const auto* line = dynamic_cast<const CATSchema_PLine*>(current);
    if (line == nullptr || curve.IsNull()) {
        return curve;
    }
    // The fallback for when no box range can be used. A curve bounded at both ends is returned
    // whole.
    const auto ownParameters = [&] {
        if (!Precision::IsInfinite(curve->FirstParameter()) && !Precision::IsInfinite(curve->LastParameter())) {
            return curve;
        }
        return TrimPCurve(line, curve, line->startParam, line->endParam);
    };
    // The box: lower corner (box[0], box[1]), upper corner (box[2], box[3]).
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    if (!surface.Transformer().IsIdentity()) {
        const auto* own = line->LinkedEntities().empty()
                              ? nullptr
                              : dynamic_cast<const CATSchema_Surface*>(line->LinkedEntities()[0]);
        if (own == nullptr) {
            return ownParameters();
        }
        box[0] = own->ParamUMin();
        box[1] = own->ParamVMin();
        box[2] = own->ParamUMax();
        box[3] = own->ParamVMax();
    } else {
        Handle(Geom_Surface) built = surface.Surface().Surface();
        if (built.IsNull()) {
            return ownParameters();
        }
        if (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(built); !trimmed.IsNull()) {
            built = trimmed->BasisSurface();
        }
        // Bounds fills its arguments as U min, U max, V min, V max, hence the index order 0, 2, 1,
        // 3 for a box stored as two corners.
        built->Bounds(box[0], box[2], box[1], box[3]);
        for (int k = 0; k < 4; ++k) {
            // Unbounded surfaces such as planes report bounds of about 2e100, which would swamp
            // the origin in the divisions below.
            if (std::abs(box[k]) >= 1e100) {
                box[k] = k < 2 ? -1e7 : 1e7;
            }
        }
    }
    const double origin[2] = {line->origin.u, line->origin.v};
    double direction[2] = {line->direction.u, line->direction.v};
    bool tested[2] = {true, true};
    for (int k = 0; k < 2; ++k) {
        if (std::abs(direction[k]) < 1e-6) {
            direction[k] = 1.0;
            tested[k] = false;
        }
    }
    if (!Finite({origin[0], origin[1], direction[0], direction[1], box[0], box[1], box[2], box[3]})) {
        return ownParameters();
    }
    const double candidates[4] = {(box[0] - origin[0]) / direction[0], (box[1] - origin[1]) / direction[1],
                                  (box[2] - origin[0]) / direction[0], (box[3] - origin[1]) / direction[1]};
    double low = std::numeric_limits<double>::max();
    double high = -low;
    bool passed = false;
    for (const double t : candidates) {
        bool inside = true;
        for (int k = 0; k < 2; ++k) {
            const double x = origin[k] + t * direction[k];
            // The 1e-6 slack keeps a crossing that rounding has put just outside the edge it was
            // computed from.
            inside = inside && (!tested[k] || (x >= box[k] - 1e-6 && x <= box[k + 2] + 1e-6));
        }
        if (inside) {
            // The inset is applied again for each candidate that passes. For a unit box, origin
            // (0, 0.5) and direction (1, 0), the candidates are 0, -0.5, 1 and 0.5; three pass,
            // and the range becomes 3e-6 to 0.999998.
            low = std::min(low, t) + 1e-6;
            high = std::max(high, t) - 1e-6;
            passed = true;
        }
    }
    // A line that only touches a corner passes at a single parameter, and the insets then leave
    // low above high.
    if (!passed || !(low < high)) {
        return ownParameters();
    }
    return TrimPCurve(line, curve, low, high);
}

} // namespace ferrox::internal
