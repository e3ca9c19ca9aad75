/*
 * Builds line and arc segments, finds where they meet a box's outline and cuts pieces out of them.
 * IntersectCurveAndBox picks a line or an arc routine by the curve's dynamic type, and both return
 * fractions of the segment, not curve parameters. Those fractions go straight into BariValue for a
 * point or Retrimmed for a piece, while MakeBariParam turns a curve parameter into such a
 * fraction. Nothing is kept between calls.
 */
#include "kit/PMIG/BasePMIG_CurveSegmentIntersector.h"

#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <gp_Ax22d.hxx>
#include <gp_Circ2d.hxx>
#include <gp_Lin2d.hxx>

#include <algorithm>
#include <cmath>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

constexpr double kTurn = 2 * M_PI;

// Parameters of one curve found twice (a corner reached from two sides)
// within this are one.
constexpr double SameParameter = 1e-12;

void SortUnique(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  // std::unique merges neighbours only, so the values must be sorted first.
  values.erase(std::unique(values.begin(), values.end(),
                           [](double a, double b) { return std::fabs(a - b) <= SameParameter; }),
               values.end());
}

bool OnOutline(const ModelData_Box2d& box, double x, double y) noexcept {
  return box.Contains(ModelData_Point2d(x, y)) &&
         (x == box.XMin() || x == box.XMax() || y == box.YMin() || y == box.YMax());
}

// The part of the line segment A + s (B - A), s in [0, 1], inside the
// closed box (Liang-Barsky); its ends are where it meets the outline.
std::vector<double> IntersectLine(const gp_Pnt2d& a, const gp_Pnt2d& b, const ModelData_Box2d& box) {
  const double dx = b.X() - a.X(), dy = b.Y() - a.Y();
  double low = 0.0, high = 1.0;
  // Side i (left, right, bottom, top) keeps the s with s * p[i] <= q[i]. For A (-1, 1), B (3, 1)
  // and a box from (0, 0) to (2, 2), p is -4, 4, 0, 0 and q is -1, 3, 1, 1, which gives low 0.25
  // and high 0.75.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.X() - box.XMin(), box.XMax() - a.X(), a.Y() - box.YMin(), box.YMax() - a.Y()};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: the segment lies wholly beyond it or is not limited by it, and
    // dividing by p would fail.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return {};
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the segment enters across this side, a positive one that it leaves.
    if (p[i] < 0.0) {
      low = std::max(low, r);
    } else {
      high = std::min(high, r);
    }
  }
  // The segment leaves across one side before it enters across another, so it passes the box by.
  if (low > high) return {};
  std::vector<double> result;
  auto add = [&](double s) {
    // Ends of the clipped part inside the segment lie on the outline by
    // construction; the segment's own ends only when they are on it.
    if ((s > 0.0 && s < 1.0) || OnOutline(box, a.X() + s * dx, a.Y() + s * dy)) result.push_back(s);
  };
  add(low);
  add(high);
  SortUnique(result);
  return result;
}

std::vector<double> IntersectArc(const gp_Circ2d& circle, double first, double last, const ModelData_Box2d& box) {
  const gp_Pnt2d c = circle.Location();
  const double r = circle.Radius();
  const double span = last - first;
  std::vector<double> result;
  auto addAngle = [&](double x, double y) {
    // The side's whole line was cut, so hits beyond the box are dropped here. The tolerance grows
    // with the radius because the square root can put a corner hit slightly outside.
    if (!box.Contains(ModelData_Point2d(x, y), 1e-12 * std::max(1.0, r))) return;
    // The angle from the circle's X direction, into [first, first + 2 pi).
    const gp_Dir2d xAxis = circle.XAxis().Direction();
    const double local = std::atan2(-(x - c.X()) * xAxis.Y() + (y - c.Y()) * xAxis.X(),
                                    (x - c.X()) * xAxis.X() + (y - c.Y()) * xAxis.Y());
    double angle = local - first;
    // Brings the angle into one turn from the start. With first 3 pi / 2 and a hit at angle 0 it
    // is -3 pi / 2, then pi / 2; a span of pi makes that 0.5.
    angle -= kTurn * std::floor(angle / kTurn);
    // A hit on the arc's start can round to just below a whole turn; without this it would be
    // lost.
    if (angle > span + 1e-12 && kTurn - angle <= 1e-12) angle = 0.0;
    if (angle <= span + 1e-12) result.push_back(span > 0.0 ? std::min(angle / span, 1.0) : 0.0);
  };
  auto vertical = [&](double x) {
    const double d = x - c.X(), h2 = r * r - d * d;
    // The side's line misses the circle. A tangent line gives the same point twice, which
    // SortUnique merges.
    if (h2 < 0.0) return;
    const double h = std::sqrt(h2);
    addAngle(x, c.Y() + h);
    addAngle(x, c.Y() - h);
  };
  auto horizontal = [&](double y) {
    const double d = y - c.Y(), h2 = r * r - d * d;
    if (h2 < 0.0) return;
    const double h = std::sqrt(h2);
    addAngle(c.X() + h, y);
    addAngle(c.X() - h, y);
  };
  vertical(box.XMin());
  vertical(box.XMax());
  horizontal(box.YMin());
  horizontal(box.YMax());
  SortUnique(result);
  return result;
}

}  // namespace

BasePMIG_CurveSegmentIntersector::CurveSegment BasePMIG_CurveSegmentIntersector::MakeLineSegment(
    const ModelData_Point2d& from, const ModelData_Point2d& to) {
  const gp_Vec2d along(from.Point(), to.Point());
  const double length = along.Magnitude();
  // gp_Dir2d cannot be made from a zero vector, so a point gets an arbitrary direction and an
  // empty range. The direction has unit length, so the parameter is the distance: (0, 0) to (3, 4)
  // runs from 0 to 5.
  const gp_Dir2d direction = length > 0.0 && std::isfinite(length) ? gp_Dir2d(along) : gp_Dir2d(1.0, 0.0);
  return {ModelData_Curve2d(new Geom2d_Line(from.Point(), direction)), 0.0,
          length > 0.0 && std::isfinite(length) ? length : 0.0};
}

BasePMIG_CurveSegmentIntersector::CurveSegment BasePMIG_CurveSegmentIntersector::MakeArcSegment(
    const ModelData_Point2d& start, const ModelData_Point2d& end, const ModelData_Point2d& centre) {
  const double radius = start.Point().Distance(centre.Point());
  // Written as a negation so that a NaN radius is caught too.
  if (!(radius > 0.0) || !std::isfinite(radius)) {
    return MakeLineSegment(start, start);
  }
  const double first = std::atan2(start.Y() - centre.Y(), start.X() - centre.X());
  // Only the angle of the end point counts; the radius comes from the start. A start at pi / 2 and
  // an end at 0 give last 2 pi, a span of 3 pi / 2.
  double last = std::atan2(end.Y() - centre.Y(), end.X() - centre.X());
  if (!std::isfinite(last)) last = first;
  while (last < first) last += kTurn;
  // The X axis is the coordinate X axis, so the circle's parameters equal the atan2 angles above.
  const gp_Ax22d axes(centre.Point(), gp_Dir2d(1.0, 0.0), gp_Dir2d(0.0, 1.0));
  return {ModelData_Curve2d(new Geom2d_Circle(axes, radius)), first, last};
}

std::vector<double> BasePMIG_CurveSegmentIntersector::IntersectCurveAndBox(const CurveSegment& segment,
                                                                           const ModelData_Box2d& box) {
  if (box.IsEmpty() || segment.curve.Curve().IsNull()) return {};
  const Handle(Geom2d_Curve)& curve = segment.curve.Curve();
  if (const Handle(Geom2d_Line) line = Handle(Geom2d_Line)::DownCast(curve); !line.IsNull()) {
    return IntersectLine(line->Value(segment.first), line->Value(segment.last), box);
  }
  if (const Handle(Geom2d_Circle) circle = Handle(Geom2d_Circle)::DownCast(curve); !circle.IsNull()) {
    // IntersectArc measures angles counter-clockwise, which would not match the parameters of a
    // clockwise circle.
    if (!circle->Circ2d().IsDirect()) {
      throw Base_Exception("IntersectCurveAndBox: a clockwise circle is no segment of the PMI drawing");
    }
    return IntersectArc(circle->Circ2d(), segment.first, segment.last, box);
  }
  throw Base_Exception("IntersectCurveAndBox: only line and arc segments can be intersected");
}

double BasePMIG_CurveSegmentIntersector::MakeBariParam(const CurveSegment& segment, double parameter) noexcept {
  const double span = segment.last - segment.first;
  return span != 0.0 ? (parameter - segment.first) / span : 0.0;
}

ModelData_Point2d BasePMIG_CurveSegmentIntersector::BariValue(const CurveSegment& segment, double bari) {
  if (segment.curve.Curve().IsNull()) {
    throw Base_Exception("BariValue: the segment has no curve");
  }
  return ModelData_Point2d(segment.curve.Curve()->Value(segment.first + bari * (segment.last - segment.first)));
}

BasePMIG_CurveSegmentIntersector::CurveSegment BasePMIG_CurveSegmentIntersector::Retrimmed(
    const CurveSegment& segment, double fromBari, double toBari) noexcept {
  // The fractions are not clamped: the range 2 to 6 cut from 0.25 to 0.75 gives 3 to 5, and values
  // outside [0, 1] extend the segment.
  const double span = segment.last - segment.first;
  return {segment.curve, segment.first + fromBari * span, segment.first + toBari * span};
}

}  // namespace ferrox
