#pragma once

#include <variant>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Box2d.h"
#include "kit/ModelData/ModelData_Direction2d.h"
#include "kit/ModelData/ModelData_PMIGraphicalElement.h"
#include "kit/ModelData/ModelData_Plane.h"
#include "kit/ModelData/ModelData_Point.h"
#include "kit/PMIG/BasePMIG_CurveSegmentIntersector.h"
#include "kit/PMIG/BasePMIG_PositionPoint.h"

namespace ferrox {

// A drawing surface for one PMI element: 2D content in the coordinates of a
// plane (an empty plane stands for the model's XY plane), made into a
// graphical element at the end. Drawing calls take degenerate input (a zero
// length, radius or size, an empty text, symbol code 0) and draw nothing for
// it; values that are not finite numbers are kept, so that ComputeBox shows
// them as a box that is not finite, and are left out (with a warning) when
// the element is made.
class FERROX_EXPORT BasePMIG_GraphicsContainer {
public:
  struct Polyline {
    std::vector<ModelData_Point2d> points;
  };
  // Counter-clockwise from start to end (radians, end > start); filled makes
  // it a disc.
  struct Arc {
    ModelData_Point2d centre;
    double radius = 0.0;
    double start = 0.0;
    double end = 0.0;
    bool filled = false;
  };
  struct Triangle {
    ModelData_Point2d corners[3];
  };
  // pen: the left end of the base line.
  struct Text {
    Base_UTF16String text;
    ModelData_Point2d pen;
    double height = 0.0;
  };
  struct Symbol {
    ModelData_PMISymbolComponentImpl::SymbolType code = ModelData_PMISymbolComponentImpl::None;
    ModelData_Point2d pen;
    double height = 0.0;
  };
  using Component = std::variant<Polyline, Arc, Triangle, Text, Symbol>;

  BasePMIG_GraphicsContainer() = default;
  explicit BasePMIG_GraphicsContainer(const ModelData_Plane& plane) : myPlane(plane) {}
  virtual ~BasePMIG_GraphicsContainer();

  const ModelData_Plane& Plane() const noexcept { return myPlane; }
  void SetPlane(const ModelData_Plane& plane) { myPlane = plane; }

  void AddLine(const ModelData_Point2d& from, const ModelData_Point2d& to);
  void AddPolyline(const std::vector<ModelData_Point2d>& points);
  // The arc about the point of the plane nearest to the 3D centre, from the
  // start to the end angle (radians, counter-clockwise; a span beyond a
  // whole turn draws the whole circle).
  void AddCircle(const ModelData_Point& centre, double radius, double start, double end);
  void AddFilledCircle(const ModelData_Point& centre, double radius);
  // An X of two diagonals through the point, each reaching size along both
  // axes from it (its ends lie size x sqrt(2) away).
  void AddCross(const ModelData_Point& point, double size);
  void AddBox(const ModelData_Box2d& box);
  void AddBox(const ModelData_Point2d& corner, const ModelData_Point2d& oppositeCorner);
  void AddFilledBox(const ModelData_Box2d& box);
  void AddTriangle(const ModelData_Point2d& a, const ModelData_Point2d& b, const ModelData_Point2d& c);
  void AddFilledTriangle(const ModelData_Point2d& a, const ModelData_Point2d& b, const ModelData_Point2d& c);
  // One period of a sine from the point along the direction, 2 x size long,
  // size / 2 high on either side, as a polyline of 17 points.
  void AddWave(const ModelData_Point2d& point, const ModelData_Direction2d& direction, double size);
  // Draws the text from the pen (left end of its base line) at the height;
  // false when it drew nothing.
  bool AddText(const Base_UTF16String& text, const ModelData_Point2d& pen, double height);
  // Draws the symbol from the pen, aligned with texts on the same base line,
  // and returns its box; a zero-width box at the pen when it drew nothing.
  ModelData_Box2d AddSymbolTextAligned(ModelData_PMISymbolComponentImpl::SymbolType code,
                                       const ModelData_Point2d& pen, double height);
  // Lines and arcs as they are, other curves as polylines of 33 points.
  void AddCurveSegment(const BasePMIG_CurveSegmentIntersector::CurveSegment& segment);

  // Moves the other container's content so that the point's position of its
  // box lies at the point, copies it here and returns the placed box; the
  // other container keeps the moved content. An empty container adds
  // nothing and gives the empty box; content whose box is not finite is
  // copied unmoved.
  ModelData_Box2d AppendContainer(BasePMIG_GraphicsContainer& other, const BasePMIG_PositionPoint& point);
  void Translate(double dx, double dy);

  // The box of everything drawn: empty for an empty container, not finite
  // when a value is not.
  ModelData_Box2d ComputeBox() const;
  bool IsEmpty() const noexcept { return myComponents.empty(); }
  const std::vector<Component>& Components() const noexcept { return myComponents; }

  // The point of the plane's space at the 2D point, and the 2D point of a
  // point of space (its projection).
  ModelData_Point Make3d(const ModelData_Point2d& point) const;
  ModelData_Point2d Make2d(const ModelData_Point& point) const;

  // A new graphical element on a new PMI plane of this plane, with the
  // content scaled by the factor about the plane's origin and placed in
  // the plane's space.
  ModelData_PMIGraphicalElement MakeGraphicalElement(double factor) const;

private:
  ModelData_Plane myPlane;
  std::vector<Component> myComponents;
};

}  // namespace ferrox
