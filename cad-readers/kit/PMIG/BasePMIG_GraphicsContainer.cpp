/*
 * Gathers the primitives of a PMI drawing in the 2D coordinates of one plane and turns them into a
 * graphical element in space. The Add methods append to one list and drop degenerate input; points
 * given in 3D are first projected by Make2d. ComputeBox, Translate and MakeGraphicalElement each
 * visit that list by component type and end in a catch-all branch, so a new type has to be
 * considered in all three. AppendContainer uses the first two to place one drawing inside another.
 */
#include "kit/PMIG/BasePMIG_GraphicsContainer.h"

#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <gp_Circ2d.hxx>

#include <cmath>
#include <utility>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/PMIG/BasePMIG_Helper.h"
#include "kit/PMIG/BasePMIG_PositionHelper.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"

namespace ferrox {

namespace {

constexpr double kWholeTurn = 2 * M_PI;

bool SamePoint(const ModelData_Point2d& a, const ModelData_Point2d& b) noexcept {
  // The comparison is exact. A NaN coordinate equals nothing, so such a line is stored and left
  // for CheckComponent to judge.
  return a.X() == b.X() && a.Y() == b.Y();
}

ModelData_Point2d Moved(const ModelData_Point2d& point, double dx, double dy) noexcept {
  return ModelData_Point2d(point.X() + dx, point.Y() + dy);
}

// The box of an arc: its ends and the axis points its span passes.
void AddArcBox(ModelData_Box2d& box, const BasePMIG_GraphicsContainer::Arc& arc) {
  const double cx = arc.centre.X(), cy = arc.centre.Y(), r = arc.radius;
  box.Add(ModelData_Point2d(cx + r * std::cos(arc.start), cy + r * std::sin(arc.start)));
  box.Add(ModelData_Point2d(cx + r * std::cos(arc.end), cy + r * std::sin(arc.end)));
  // A filled arc covers the area up to its centre, so the centre belongs to the box.
  if (arc.filled) box.Add(arc.centre);
  // A non-finite angle gives no quarter turn to start from, so a NaN point is handed to the box in
  // place of the loop.
  if (!std::isfinite(arc.start) || !std::isfinite(arc.end)) {
    box.Add(ModelData_Point2d(NAN, NAN));
    return;
  }
  // At most five quarter turns lie within a whole turn; counted with an
  // integer, since at huge angles adding 1 to a double changes nothing.
  const double firstQuarter = std::ceil(arc.start / (M_PI / 2));
  for (int i = 0; i < 5; ++i) {
    // An arc from pi / 4 to 5 pi / 4 starts at quarter 1 and adds the points at pi / 2 and pi, its
    // top and leftmost; 3 pi / 2 lies past the end and stops the loop.
    const double angle = (firstQuarter + i) * (M_PI / 2);
    if (angle > arc.end) break;
    box.Add(ModelData_Point2d(cx + r * std::cos(angle), cy + r * std::sin(angle)));
  }
}

void WarnLeftOut(const char* reason) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  // Asked first so that no message is put together when warnings are not accepted.
  if (logger.CanAccept(Base_Logger::Warning)) {
    Base_LoggerMessageBuffer buffer;
    buffer << "PMI graphics: " << reason << "; the component is left out";
    logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
  }
}

}  // namespace

BasePMIG_GraphicsContainer::~BasePMIG_GraphicsContainer() = default;

void BasePMIG_GraphicsContainer::AddLine(const ModelData_Point2d& from, const ModelData_Point2d& to) {
  if (!SamePoint(from, to)) myComponents.push_back(Polyline{{from, to}});
}

void BasePMIG_GraphicsContainer::AddPolyline(const std::vector<ModelData_Point2d>& points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    // One point that differs from the first is enough to keep the whole list, repeated points
    // included. An empty list, a single point or copies of one point draw nothing.
    if (!SamePoint(points[i], points[0])) {
      myComponents.push_back(Polyline{points});
      return;
    }
  }
}

void BasePMIG_GraphicsContainer::AddCircle(const ModelData_Point& centre, double radius, double start, double end) {
  // Equal angles mean no arc. They must be caught here, since a span of 0 further down is taken as
  // a whole turn.
  if (radius == 0.0 || radius < 0.0 || start == end) return;
  double span = end - start;
  if (std::isfinite(span)) {
    // Lifts a negative span by whole turns: from 3 pi / 2 to 0 is -3 pi / 2 and becomes pi / 2.
    // From 0 to -2 pi becomes 0, which the last step turns into a full circle.
    if (span < 0.0) span += kWholeTurn * std::ceil(-span / kWholeTurn);
    span = std::min(span, kWholeTurn);
    if (span == 0.0) span = kWholeTurn;  // a whole number of turns
  }
  myComponents.push_back(Arc{Make2d(centre), radius, start, start + span, false});
}

void BasePMIG_GraphicsContainer::AddFilledCircle(const ModelData_Point& centre, double radius) {
  if (radius == 0.0 || radius < 0.0) return;
  myComponents.push_back(Arc{Make2d(centre), radius, 0.0, kWholeTurn, true});
}

void BasePMIG_GraphicsContainer::AddCross(const ModelData_Point& point, double size) {
  if (size == 0.0) return;
  const ModelData_Point2d c = Make2d(point);
  // Each stroke reaches size to either side of the centre in x and y, so the cross is twice size
  // wide.
  AddLine(Moved(c, -size, -size), Moved(c, size, size));
  AddLine(Moved(c, -size, size), Moved(c, size, -size));
}

void BasePMIG_GraphicsContainer::AddBox(const ModelData_Box2d& box) {
  if (box.IsEmpty()) return;
  const double x0 = box.XMin(), y0 = box.YMin(), x1 = box.XMax(), y1 = box.YMax();
  // A box that is flat in one direction is still drawn, as a line; only a single point is dropped.
  // The first corner is repeated at the end to close the outline.
  if (x0 == x1 && y0 == y1) return;
  myComponents.push_back(Polyline{{ModelData_Point2d(x0, y0), ModelData_Point2d(x1, y0), ModelData_Point2d(x1, y1),
                                   ModelData_Point2d(x0, y1), ModelData_Point2d(x0, y0)}});
}

void BasePMIG_GraphicsContainer::AddBox(const ModelData_Point2d& corner, const ModelData_Point2d& oppositeCorner) {
  AddBox(ModelData_Box2d(corner, oppositeCorner));
}

void BasePMIG_GraphicsContainer::AddFilledBox(const ModelData_Box2d& box) {
  if (box.IsEmpty() || box.XMin() == box.XMax() || box.YMin() == box.YMax()) return;
  const ModelData_Point2d a = box.MinCorner(), c = box.MaxCorner();
  // The two triangles share the diagonal from a to c and both run counter-clockwise.
  const ModelData_Point2d b(c.X(), a.Y()), d(a.X(), c.Y());
  myComponents.push_back(Triangle{{a, b, c}});
  myComponents.push_back(Triangle{{a, c, d}});
}

void BasePMIG_GraphicsContainer::AddTriangle(const ModelData_Point2d& a, const ModelData_Point2d& b,
                                             const ModelData_Point2d& c) {
  // The first corner is repeated to close the outline. Corners on one line still draw; three equal
  // ones are dropped by AddPolyline.
  AddPolyline({a, b, c, a});
}

void BasePMIG_GraphicsContainer::AddFilledTriangle(const ModelData_Point2d& a, const ModelData_Point2d& b,
                                                   const ModelData_Point2d& c) {
  // Twice the signed area, zero when the corners lie on one line. Either orientation is kept as
  // given.
  const double area = (b.X() - a.X()) * (c.Y() - a.Y()) - (c.X() - a.X()) * (b.Y() - a.Y());
  if (area == 0.0) return;
  myComponents.push_back(Triangle{{a, b, c}});
}

void BasePMIG_GraphicsContainer::AddWave(const ModelData_Point2d& point, const ModelData_Direction2d& direction,
                                         double size) {
  const double length = std::hypot(direction.X(), direction.Y());
  if (size == 0.0 || length == 0.0) return;
  // The direction is scaled to unit length so that size alone sets the extent of the wave.
  const double ux = direction.X() / length, uy = direction.Y() / length;
  std::vector<ModelData_Point2d> points;
  constexpr int kPieces = 16;
  for (int i = 0; i <= kPieces; ++i) {
    // One sine period, 2 * size long and size / 2 high to each side, starting at the point. For
    // size 2, piece 4 lies 1 along and 1 across.
    const double along = 2 * size * i / kPieces, across = size / 2 * std::sin(kWholeTurn * i / kPieces);
    // (-uy, ux) is the direction turned a quarter turn to the left, the side of positive across.
    points.emplace_back(point.X() + along * ux - across * uy, point.Y() + along * uy + across * ux);
  }
  myComponents.push_back(Polyline{std::move(points)});
}

bool BasePMIG_GraphicsContainer::AddText(const Base_UTF16String& text, const ModelData_Point2d& pen, double height) {
  // The false result lets a caller skip measuring text that was not stored, as the dimension value
  // renderer does.
  if (text.IsEmpty() || height == 0.0) return false;
  myComponents.push_back(Text{text, pen, height});
  return true;
}

ModelData_Box2d BasePMIG_GraphicsContainer::AddSymbolTextAligned(ModelData_PMISymbolComponentImpl::SymbolType code,
                                                                 const ModelData_Point2d& pen, double height) {
  if (code == ModelData_PMISymbolComponentImpl::None || height == 0.0) {
    // A box of just the pen position, not an empty one, so a caller can go on from the pen.
    return ModelData_Box2d(ModelData_Point2d(pen.X(), pen.Y()), ModelData_Point2d(pen.X(), pen.Y()));
  }
  myComponents.push_back(Symbol{code, pen, height});
  return BasePMIG_TextHelper::ComputeSymbolBox(pen, height);
}

void BasePMIG_GraphicsContainer::AddCurveSegment(const BasePMIG_CurveSegmentIntersector::CurveSegment& segment) {
  const Handle(Geom2d_Curve)& curve = segment.curve.Curve();
  if (curve.IsNull() || segment.first == segment.last) return;
  if (!Handle(Geom2d_Line)::DownCast(curve).IsNull()) {
    AddLine(ModelData_Point2d(curve->Value(segment.first)), ModelData_Point2d(curve->Value(segment.last)));
    return;
  }
  if (const Handle(Geom2d_Circle) circle = Handle(Geom2d_Circle)::DownCast(curve);
      !circle.IsNull() && circle->Circ2d().IsDirect()) {
    const gp_Dir2d xAxis = circle->Circ2d().XAxis().Direction();
    // The curve's parameter counts from the circle's own X axis, an Arc's angles from the plane's.
    // With the circle's axis at pi / 2, parameters 0 to pi become pi / 2 to 3 pi / 2.
    const double offset = std::atan2(xAxis.Y(), xAxis.X());
    // A segment that runs backwards covers the same points, so its ends are swapped to give the
    // increasing angles an Arc needs.
    const double first = std::min(segment.first, segment.last), last = std::max(segment.first, segment.last);
    const double span = std::min(last - first, kWholeTurn);
    myComponents.push_back(
        Arc{ModelData_Point2d(circle->Location()), circle->Radius(), offset + first, offset + first + span, false});
    return;
  }
  std::vector<ModelData_Point2d> points;
  constexpr int kPieces = 32;
  for (int i = 0; i <= kPieces; ++i) {
    // Other curves are drawn as 32 chords between equally spaced parameters, both ends included.
    points.emplace_back(curve->Value(segment.first + (segment.last - segment.first) * i / kPieces));
  }
  AddPolyline(points);
}

void BasePMIG_GraphicsContainer::Translate(double dx, double dy) {
  for (Component& component : myComponents) {
    std::visit(
        [dx, dy](auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Polyline>) {
            for (ModelData_Point2d& point : value.points) point = Moved(point, dx, dy);
          } else if constexpr (std::is_same_v<T, Arc>) {
            value.centre = Moved(value.centre, dx, dy);
          } else if constexpr (std::is_same_v<T, Triangle>) {
            for (ModelData_Point2d& corner : value.corners) corner = Moved(corner, dx, dy);
          } else {
            // Text and Symbol are both placed by their pen. A new component type without a pen
            // will not compile here.
            value.pen = Moved(value.pen, dx, dy);
          }
        },
        component);
  }
}

ModelData_Box2d BasePMIG_GraphicsContainer::AppendContainer(BasePMIG_GraphicsContainer& other,
                                                            const BasePMIG_PositionPoint& point) {
  ModelData_Box2d box = other.ComputeBox();
  // Nothing to place: neither container changes and the caller gets the empty box.
  if (box.IsEmpty()) return box;
  // An infinite box has no usable anchor, so its components are appended where they are.
  if (!box.IsInfinite()) {
    const ModelData_Point2d anchor = BasePMIG_PositionHelper::Apply(box, point.position);
    // This moves the other container itself, not a copy, so it stays translated for the caller
    // afterwards.
    other.Translate(point.point.X() - anchor.X(), point.point.Y() - anchor.Y());
    // Measured again so that the returned box is the one at the new place.
    box = other.ComputeBox();
  }
  // Inserting a vector's own range into itself is not allowed. A container appended to itself is
  // therefore only moved.
  if (&other != this) {
    myComponents.insert(myComponents.end(), other.myComponents.begin(), other.myComponents.end());
  }
  return box;
}

ModelData_Box2d BasePMIG_GraphicsContainer::ComputeBox() const {
  ModelData_Box2d box;
  for (const Component& component : myComponents) {
    std::visit(
        [&box](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Polyline>) {
            for (const ModelData_Point2d& point : value.points) box.Add(point);
          } else if constexpr (std::is_same_v<T, Arc>) {
            AddArcBox(box, value);
          } else if constexpr (std::is_same_v<T, Triangle>) {
            for (const ModelData_Point2d& corner : value.corners) box.Add(corner);
          } else if constexpr (std::is_same_v<T, Text>) {
            box.Add(BasePMIG_TextHelper::ComputeTextBox(value.text, value.pen, value.height));
          } else {
            box.Add(BasePMIG_TextHelper::ComputeSymbolBox(value.pen, value.height));
          }
        },
        component);
  }
  return box;
}

ModelData_Point BasePMIG_GraphicsContainer::Make3d(const ModelData_Point2d& point) const {
  const gp_Ax3 axes = BasePMIG_Helper::PlaneAxes(myPlane);
  // The plane's origin plus x and y steps along its axes, the way back from Make2d for points on
  // the plane.
  return ModelData_Point(axes.Location().XYZ() + point.X() * axes.XDirection().XYZ() +
                         point.Y() * axes.YDirection().XYZ());
}

ModelData_Point2d BasePMIG_GraphicsContainer::Make2d(const ModelData_Point& point) const {
  return BasePMIG_Helper::ProjectPointOnPlane(myPlane, point);
}

ModelData_PMIGraphicalElement BasePMIG_GraphicsContainer::MakeGraphicalElement(double factor) const {
  ModelData_PMIGraphicalElement element = ModelData_PMIGraphicalElement::Create();
  element.SetPlane(ModelData_PMIPlane(myPlane));
  auto at = [this, factor](const ModelData_Point2d& point) {
    // Scaling happens in the plane before going to 3D, so the drawing grows about the plane's
    // origin: with factor 10 the point (2, 1) lands 20 and 10 along the axes.
    return Make3d(ModelData_Point2d(point.X() * factor, point.Y() * factor));
  };
  for (const Component& component : myComponents) {
    ModelData_PMIGraphicalElement::Component made = std::visit(
        [&](const auto& value) -> ModelData_PMIGraphicalElement::Component {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Polyline>) {
            ModelData_PMIGraphicalElement::Polyline polyline;
            for (const ModelData_Point2d& point : value.points) polyline.points.push_back(at(point));
            return polyline;
          } else if constexpr (std::is_same_v<T, Arc>) {
            // Radii and heights take the factor's magnitude, so a negative factor does not make
            // them negative. The angles are passed on unscaled.
            return ModelData_PMIGraphicalElement::Arc{at(value.centre), value.radius * std::fabs(factor), value.start,
                                                      value.end, value.filled};
          } else if constexpr (std::is_same_v<T, Triangle>) {
            return ModelData_PMIGraphicalElement::Triangle{
                {at(value.corners[0]), at(value.corners[1]), at(value.corners[2])}};
          } else if constexpr (std::is_same_v<T, Text>) {
            return ModelData_PMIGraphicalElement::Text{value.text, at(value.pen), value.height * std::fabs(factor)};
          } else {
            return ModelData_PMIGraphicalElement::Symbol{value.code, at(value.pen), value.height * std::fabs(factor)};
          }
        },
        component);
    // Checked after scaling, so a value that the factor drives out of range is judged as well. A
    // refused component is logged and skipped, and the rest of the drawing is still made.
    if (const char* reason = ModelData_PMIGraphicalElement::CheckComponent(made)) {
      WarnLeftOut(reason);
      continue;
    }
    element.AddComponent(std::move(made));
  }
  return element;
}

}  // namespace ferrox
