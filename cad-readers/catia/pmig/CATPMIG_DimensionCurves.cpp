/*
 * Builds the curve a dimension line follows and answers geometric questions about it. A factory
 * chooses a straight line or an arc and stores its middle position and its segment; the two curve
 * classes then produce further segments and shifted positions from the same lengths, as a
 * translation on the line and as a rotation about the centre on the arc. The arc divides by its
 * radius, so the factory refuses input that would leave it without a usable one, and callers get
 * null instead.
 */
#include "pmig/CATPMIG_DimensionCurves.h"

#include <cfloat>
#include <cmath>

#include <gp.hxx>
#include <gp_Lin2d.hxx>

#include "kit/Algo/AlgoGeom_LineIntersector.h"

namespace ferrox::internal {

using Intersector = BasePMIG_CurveSegmentIntersector;
using Helper = CATPMIG_DimensionConverterHelper;

namespace {

// Whether OpenCASCADE's 2D direction takes (x, y): it refuses a norm, taken
// as sqrt(x * x + y * y), of at most gp::Resolution(), so a vector whose
// squares underflow has none although its length is above zero.
bool SpansDirection(double x, double y)
{
    // A NaN compares false and is refused here, but an infinity passes, which is why the factory
    // also tests that the differences are finite.
    return std::sqrt(x * x + y * y) > gp::Resolution();
}

} // namespace

Intersector::CurveSegment Helper::DimensionLine::GenerateCurveSegment(const ModelData_Point2d& start,
                                                                      const ModelData_Direction2d& direction,
                                                                      double length) const
{
    // The length is in units of the direction, so it is a true distance only for a unit direction;
    // a negative one runs backwards.
    return Intersector::MakeLineSegment(
        start, ModelData_Point2d(start.X() + length * direction.X(), start.Y() + length * direction.Y()));
}

ModelData_Point2d Helper::DimensionLine::ComputeNewPosition(const ModelData_Direction2d& direction,
                                                            const ModelData_Point2d& offset) const
{
    // Only the offset's first coordinate counts; a shift across the line is ignored.
    return ModelData_Point2d(position.X() + offset.X() * direction.X(), position.Y() + offset.X() * direction.Y());
}

Intersector::CurveSegment Helper::DimensionCircle::GenerateCurveSegment(const ModelData_Point2d& start,
                                                                        const ModelData_Direction2d&,
                                                                        double length) const
{
    // An arc length divided by the radius is the angle in radians: length 5 on radius 10 turns the
    // start by 0.5. The start is rotated about the centre, so it keeps its own distance from it
    // even if that differs from the radius.
    const double angle = length / radius;
    const double vx = start.X() - center.X();
    const double vy = start.Y() - center.Y();
    const ModelData_Point2d end(center.X() + std::cos(angle) * vx - std::sin(angle) * vy,
                                center.Y() + std::sin(angle) * vx + std::cos(angle) * vy);
    return Intersector::MakeArcSegment(start, end, center);
}

ModelData_Point2d Helper::DimensionCircle::ComputeNewPosition(const ModelData_Direction2d&,
                                                              const ModelData_Point2d& offset) const
{
    // The same rotation as for a segment, applied to the stored position; a negative offset turns
    // clockwise.
    const double angle = offset.X() / radius;
    const double vx = position.X() - center.X();
    const double vy = position.Y() - center.Y();
    return ModelData_Point2d(center.X() + std::cos(angle) * vx - std::sin(angle) * vy,
                             center.Y() + std::sin(angle) * vx + std::cos(angle) * vy);
}

std::shared_ptr<Helper::DimensionCurve> Helper::GenerateDimensionCurve(const ModelData_Point2d& p1,
                                                                       const ModelData_Point2d& p2,
                                                                       const ModelData_Point2d& e1,
                                                                       const ModelData_Point2d& e2, bool angular)
{
    // A straight dimension needs neither extension origin, and coinciding points are accepted.
    if (!angular) {
        auto line = std::make_shared<DimensionLine>();
        line->segment = Intersector::MakeLineSegment(p1, p2);
        line->position = ModelData_Point2d((p1.X() + p2.X()) / 2.0, (p1.Y() + p2.Y()) / 2.0);
        return line;
    }
    // Each extension line runs from its origin towards its dimension point; their crossing is the
    // vertex of the angle.
    const double d1x = p1.X() - e1.X();
    const double d1y = p1.Y() - e1.Y();
    const double d2x = p2.X() - e2.X();
    const double d2y = p2.Y() - e2.Y();
    // A line needs a direction: coinciding points span none, and neither do
    // points so near that OpenCASCADE's direction, whose norm squares the
    // coordinates, finds no length.
    if (!SpansDirection(d1x, d1y) || !SpansDirection(d2x, d2y) || !std::isfinite(d1x + d1y + d2x + d2y)) {
        return nullptr;
    }
    gp_Pnt2d crossing;
    if (!AlgoGeom_LineIntersector::SimplifiedIntersect2d(gp_Lin2d(p1.Point(), gp_Dir2d(d1x, d1y)),
                                                         gp_Lin2d(p2.Point(), gp_Dir2d(d2x, d2y)), 1e-7, crossing)) {
        return nullptr;
    }
    auto circle = std::make_shared<DimensionCircle>();
    circle->center = ModelData_Point2d(crossing);
    // The radius comes from P1 alone; P2 may lie at another distance from the crossing.
    circle->radius = p1.Point().Distance(crossing);
    // P1 at the vertex spans no arc; dividing by its radius would give no
    // number.
    if (!(circle->radius > DBL_MIN) || !std::isfinite(circle->radius)) {
        return nullptr;
    }
    // The position is the chord's middle pushed out to the radius. With the vertex at (0, 0), P1
    // (10, 0) and P2 (0, 10), the middle (5, 5) becomes about (7.07, 7.07). If the points lie
    // opposite each other the middle is the vertex itself, and the guard keeps the division from
    // producing NaN.
    double mx = (p1.X() + p2.X()) / 2.0 - crossing.X();
    double my = (p1.Y() + p2.Y()) / 2.0 - crossing.Y();
    const double length = std::hypot(mx, my);
    if (length > DBL_MIN) {
        mx /= length;
        my /= length;
    }
    circle->position =
        ModelData_Point2d(crossing.X() + circle->radius * mx, crossing.Y() + circle->radius * my);
    circle->segment = Intersector::MakeArcSegment(p1, p2, circle->center);
    return circle;
}

} // namespace ferrox::internal
