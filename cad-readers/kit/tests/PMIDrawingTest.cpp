// The PMI drawing services: box positions, anchoring containers, text
// metrics, segments against boxes, feature control frames, degenerate and
// non-finite drawing, and the element made of a container.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/PMIG/BasePMIG_CurveSegmentIntersector.h"
#include "kit/PMIG/BasePMIG_DimensionMainValueRenderer.h"
#include "kit/PMIG/BasePMIG_FrameGen.h"
#include "kit/PMIG/BasePMIG_GraphicsContainer.h"
#include "kit/PMIG/BasePMIG_Helper.h"
#include "kit/PMIG/BasePMIG_PositionHelper.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"

namespace ferrox_pmi_drawing_test {

using namespace ferrox;

// Checks how PMI graphics are laid out and drawn, from single 2D points up to a finished element
// in a part's table. Drawing calls collect components in a BasePMIG_GraphicsContainer, whose
// computed box is what most checks measure; MakeGraphicalElement then scales the content and
// places it in the container's plane. The position, text, frame and dimension helpers all feed
// such containers. An infinite box is the common sign for nothing drawn, not laid out yet, or a
// coordinate that is not finite. The last test runs the whole path, from a provider through a
// table and a part to a visitor.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using Segment = BasePMIG_CurveSegmentIntersector;

ModelData_Box2d Box(double x0, double y0, double x1, double y1) {
  return ModelData_Box2d(ModelData_Point2d(x0, y0), ModelData_Point2d(x1, y1));
}

// The default tolerance allows for rounding in the last digits only; callers that need bit
// equality compare the sides themselves with EXPECT_EQ.
void ExpectBox(const ModelData_Box2d& box, double x0, double y0, double x1, double y1, double tolerance = 1e-12) {
  EXPECT_NEAR(box.XMin(), x0, tolerance);
  EXPECT_NEAR(box.YMin(), y0, tolerance);
  EXPECT_NEAR(box.XMax(), x1, tolerance);
  EXPECT_NEAR(box.YMax(), y1, tolerance);
}

// The codes are written as numbers to pin their values. On the 4 by 2 box, 0 to 3 are the middles
// of the top, bottom, left and right sides, 4 to 7 the corners bottom left, top left, bottom right
// and top right, and 8 and 9 both give the centre.
TEST(FerroxPMIDrawing, PositionsOfABoxAndTheCentreOfASquareAnchoredThere) {
  const ModelData_Box2d box = Box(0, 0, 4, 2);
  const struct {
    BasePMIG_Position position;
    double x, y;
  } cases[] = {{BasePMIG_Position(0), 2, 2}, {BasePMIG_Position(1), 2, 0}, {BasePMIG_Position(2), 0, 1},
               {BasePMIG_Position(3), 4, 1}, {BasePMIG_Position(4), 0, 0}, {BasePMIG_Position(5), 0, 2},
               {BasePMIG_Position(6), 4, 0}, {BasePMIG_Position(7), 4, 2}, {BasePMIG_Position(8), 2, 1},
               {BasePMIG_Position(9), 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    const ModelData_Point2d point = BasePMIG_PositionHelper::Apply(box, c.position);
    EXPECT_EQ(point.X(), c.x);
    EXPECT_EQ(point.Y(), c.y);
    // The square of side 2 anchored by that position at (10, 10): its
    // position lies there again.
    const ModelData_Point2d centre =
        BasePMIG_PositionHelper::ComputeCenterOfSquareBox(BasePMIG_PositionPoint({10, 10}, c.position), 2);
    // For code 4, bottom left, the centre comes out at (11, 11). The square then spans 10 to 12
    // both ways, and its bottom left corner is the anchor (10, 10) again.
    const ModelData_Point2d back =
        BasePMIG_PositionHelper::Apply(Box(centre.X() - 1, centre.Y() - 1, centre.X() + 1, centre.Y() + 1), c.position);
    EXPECT_EQ(back.X(), 10);
    EXPECT_EQ(back.Y(), 10);
  }
}

TEST(FerroxPMIDrawing, AppendContainerAnchorsTheOtherBoxAndMovesItsContent) {
  for (const BasePMIG_Position position : {BasePMIG_BottomLeft, BasePMIG_TopRight, BasePMIG_Center}) {
    SCOPED_TRACE(position);
    BasePMIG_GraphicsContainer target;
    target.AddLine({-1, -1}, {0, 0});
    BasePMIG_GraphicsContainer fresh;
    fresh.AddBox(Box(5, 5, 9, 7));
    // The 4 by 2 content is moved, not resized. Anchored at (20, 30) it spans x 20 to 24 and y 30
    // to 32 for bottom left, 16 to 20 and 28 to 30 for top right, and 18 to 22 and 29 to 31 for
    // the centre.
    const ModelData_Box2d box = target.AppendContainer(fresh, BasePMIG_PositionPoint({20, 30}, position));
    const ModelData_Point2d anchor = BasePMIG_PositionHelper::Apply(box, position);
    EXPECT_EQ(anchor.X(), 20);
    EXPECT_EQ(anchor.Y(), 30);
    EXPECT_NEAR(box.XMax() - box.XMin(), 4, 1e-12);
    // The other container's own box is the placed box; the target holds both.
    const ModelData_Box2d own = fresh.ComputeBox();
    // AppendContainer changes its argument: the appended container is itself moved, so its own box
    // afterwards equals the returned one. A caller that needs the old coordinates has to keep them
    // beforehand.
    EXPECT_EQ(own.XMin(), box.XMin());
    EXPECT_EQ(own.YMax(), box.YMax());
    // One component is the line and the other the whole box, since a box is stored as a single
    // outline and not as four lines.
    EXPECT_EQ(target.Components().size(), 2u);
    const ModelData_Box2d whole = target.ComputeBox();
    EXPECT_EQ(whole.XMin(), std::min(-1.0, box.XMin()));
    EXPECT_EQ(whole.YMax(), box.YMax());
  }
  // An empty container adds nothing.
  BasePMIG_GraphicsContainer target, empty;
  // The infinite box tells the caller that nothing was placed, so there is no anchor to continue
  // from.
  EXPECT_TRUE(target.AppendContainer(empty, BasePMIG_PositionPoint({1, 1}, BasePMIG_Center)).IsInfinite());
  EXPECT_TRUE(target.IsEmpty());
}

TEST(FerroxPMIDrawing, TextBoxesAgreeWithSimpleTextLengthToTheLastBit) {
  const double size = 2.5;
  // Text calls take a font height, which is larger than the nominal size. The conversion divides
  // out the ascent, so that capitals end up exactly as tall as the size.
  const double height = BasePMIG_TextHelper::AdaptToOCCFontHeight(size);
  EXPECT_EQ(height * BasePMIG_TextHelper::Ascent, size);  // a size is the height of capitals
  for (const char* text : {"0.05", "M1", "Ø 12 ±0.1", "i"}) {
    SCOPED_TRACE(text);
    BasePMIG_GraphicsContainer container;
    ASSERT_TRUE(container.AddText(text, {3, 4}, height));
    const ModelData_Box2d box = container.ComputeBox();
    EXPECT_EQ(box.XMin(), 3);
    // Exact equality is intended: layout code measures with SimpleTextLength before drawing, and
    // cells or following pieces would not meet the drawn text if the box used another sum. The pen
    // is at the left end of the baseline, so the descent lies below it.
    EXPECT_EQ(box.XMax(), 3 + BasePMIG_TextHelper::SimpleTextLength(text, height));
    EXPECT_EQ(box.YMin(), 4 - BasePMIG_TextHelper::Descent * height);
    EXPECT_EQ(box.YMax(), 4 + BasePMIG_TextHelper::Ascent * height);
    const ModelData_Box2d textBox = BasePMIG_TextHelper::ComputeTextBox(container);
    EXPECT_EQ(textBox.XMax(), box.XMax());
  }
  // Narrow, ordinary and wide characters, and a surrogate pair as one.
  EXPECT_DOUBLE_EQ(BasePMIG_TextHelper::SimpleTextLength("iAM", 1), 0.28 + 0.56 + 0.83);
  // The character takes two UTF-16 units but is measured once, with the ordinary width 0.56 and
  // not 1.12.
  EXPECT_DOUBLE_EQ(BasePMIG_TextHelper::SimpleTextLength(u"\U0001F600", 1), 0.56);
  EXPECT_EQ(BasePMIG_TextHelper::SimpleTextLength("", 1), 0.0);

  // A line of a symbol and a text: the text starts where the symbol's box ends.
  BasePMIG_GraphicsContainer line;
  // At height 2 the symbol takes 2 units of width and "12" takes (0.28 + 0.56) * 2 = 1.68, so the
  // line ends at 3.68. The returned box covers both pieces.
  const ModelData_Box2d drawn = BasePMIG_TextHelper::RenderSingleLine(
      line, {{"", ModelData_PMISymbolComponentImpl::Diameter, true}, {"12", {}, false}}, {0, 0}, 2);
  ASSERT_EQ(line.Components().size(), 2u);
  EXPECT_EQ(std::get<BasePMIG_GraphicsContainer::Text>(line.Components()[1]).pen.X(),
            BasePMIG_TextHelper::SymbolAdvance * 2);
  ExpectBox(drawn, 0, -0.5, 2 + (0.28 + 0.56) * 2, 1.5);
}

// Results are barycentric parameters, 0 at the start of the segment and 1 at its end. The first
// line runs from x = -2 to 6, so it meets x = 0 at 2/8 = 0.25 and x = 4 at 6/8 = 0.75. A corner
// belongs to two sides but is reported once. Segments wholly inside give nothing, while an end
// lying on the outline counts.
TEST(FerroxPMIDrawing, SegmentsAgainstABox) {
  const ModelData_Box2d box = Box(0, 0, 4, 2);
  const struct {
    const char* name;
    Segment::CurveSegment segment;
    std::vector<double> expected;
  } cases[] = {
      {"line crossing", Segment::MakeLineSegment({-2, 1}, {6, 1}), {0.25, 0.75}},
      {"line leaving", Segment::MakeLineSegment({2, 1}, {2, 5}), {0.25}},
      {"line touching a corner", Segment::MakeLineSegment({-1, 3}, {1, 1}), {0.5}},
      {"line inside", Segment::MakeLineSegment({1, 1}, {3, 1}), {}},
      {"line outside", Segment::MakeLineSegment({-1, -1}, {-1, 5}), {}},
      {"line ending on the outline", Segment::MakeLineSegment({2, 1}, {2, 2}), {1}},
      {"arc crossing", Segment::MakeArcSegment({3, 1}, {1, 1}, {2, 1}), {0.5}},
      {"arc touching a corner", Segment::MakeArcSegment({4, 4}, {6, 2}, {5, 3}), {0.5}},
      {"arc inside", Segment::MakeArcSegment({2.5, 1}, {1.5, 1}, {2, 1}), {}},
      {"arc outside", Segment::MakeArcSegment({11, 10}, {9, 10}, {10, 10}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> found = Segment::IntersectCurveAndBox(c.segment, box);
    // The sizes must match before the loop, which indexes the expected values by the found ones.
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i], c.expected[i], 1e-9);
      // Turning the parameter back into a point checks it independently of the table. For the arc
      // at the corner, the sweep runs counter-clockwise from 135 to 315 degrees around (5, 3), and
      // its middle at 225 degrees is the corner (4, 2).
      const ModelData_Point2d point = Segment::BariValue(c.segment, found[i]);
      EXPECT_TRUE(box.Contains(point, 1e-9));
    }
  }
  // The whole circle through the box's four side middles, crossing each.
  const Segment::CurveSegment circle = Segment::MakeArcSegment({2, 2}, {2, 2}, {2, 1});
  // Equal start and end points give a parameter range of length zero, not a full turn of 2 pi.
  EXPECT_EQ(circle.last - circle.first, 0.0);

  // Barycentric parameters and a retrimmed piece: the part of a line left of
  // the box, as a dimension line interrupted at its value.
  const Segment::CurveSegment line = Segment::MakeLineSegment({-2, 1}, {6, 1});
  EXPECT_EQ(Segment::MakeBariParam(line, line.first), 0.0);
  EXPECT_EQ(Segment::MakeBariParam(line, line.last), 1.0);
  // The piece has its own parameters from 0 to 1 again: its end, at 0.25 of the full line, is x =
  // -2 + 0.25 * 8 = 0.
  const Segment::CurveSegment left = Segment::Retrimmed(line, 0, 0.25);
  EXPECT_NEAR(Segment::BariValue(left, 1).X(), 0, 1e-12);
  BasePMIG_GraphicsContainer container;
  container.AddCurveSegment(left);
  ExpectBox(container.ComputeBox(), -2, 1, 0, 1);
  const Segment::CurveSegment arc = Segment::MakeArcSegment({3, 1}, {1, 1}, {2, 1});
  container.AddCurveSegment(arc);
  // Arcs run counter-clockwise from start to end, so going from (3, 1) to (1, 1) passes over the
  // top at (2, 2). With the ends swapped the box would reach down to y = 0 instead.
  ExpectBox(container.ComputeBox(), -2, 1, 3, 2);  // the upper half circle
}

TEST(FerroxPMIDrawing, FrameRowsOnDemandAndTheInfiniteFrameBox) {
  const double size = 3;
  BasePMIG_FrameGen frame(BasePMIG_PositionPoint({100, 50}, BasePMIG_TopLeft), size);
  // Reserving prepares room but creates no rows; those come from AddFrame.
  frame.Reserve(2);
  EXPECT_EQ(frame.NumberOfRows(), 0u);
  frame.AddFrame(0, {0, {{"", ModelData_PMISymbolComponentImpl::Position, true}}});
  frame.AddFrame(0, {1, {{"0.1", {}, false}}});
  frame.AddFrame(0, {1, {{"A", {}, false}}});
  frame.AddFrame(2, {1, {{"0.05", {}, false}}});  // rows 1 and 2 made on demand; row 1 stays empty
  EXPECT_EQ(frame.NumberOfRows(), 3u);
  EXPECT_TRUE(frame.FrameBox(0).IsInfinite());  // not laid out yet

  BasePMIG_GraphicsContainer container;
  // Layout happens here and not in AddFrame, because positions depend on the size of the complete
  // frame when the anchor is not its top left corner. The frame boxes are usable only after this
  // call.
  frame.FinalizeFrame(container);
  const ModelData_Box2d whole = container.ComputeBox();
  EXPECT_NEAR(whole.XMin(), 100, 1e-12);
  EXPECT_NEAR(whole.YMax(), 50, 1e-12);

  const std::vector<ModelData_Box2d> rows = frame.ComputeRowBoxes();
  ASSERT_EQ(rows.size(), 3u);
  // A row without frames keeps its index but has no box and takes no height, which is why row 2
  // below starts directly under row 0.
  EXPECT_TRUE(rows[1].IsInfinite());
  // The margin is a quarter of the font height on both sides, so a row is 1.5 font heights tall.
  // The expected values are derived from the size in the same way as the layout.
  const double height = BasePMIG_TextHelper::AdaptToOCCFontHeight(size), margin = height / 4;
  const double rowHeight = height + 2 * margin;
  ExpectBox(rows[0], 100, 50 - rowHeight, rows[0].XMax(), 50);
  ExpectBox(rows[2], 100, 50 - 2 * rowHeight, rows[2].XMax(), 50 - rowHeight);
  // The symbol cell is square; each text cell fits its text and margins.
  ExpectBox(frame.FrameBox(0), 100, 50 - rowHeight, 100 + rowHeight, 50);
  EXPECT_NEAR(frame.FrameBox(1).XMax() - frame.FrameBox(1).XMin(),
              BasePMIG_TextHelper::SimpleTextLength("0.1", height) + 2 * margin, 1e-12);
  // Neighbouring cells share an edge exactly, so their outlines are drawn on top of each other
  // with no gap.
  EXPECT_EQ(frame.FrameBox(2).XMin(), frame.FrameBox(1).XMax());
  EXPECT_EQ(frame.FrameBox(3).YMax(), rows[2].YMax());  // the fourth frame is row 2's
  // Frame numbers run on across the rows, here 0 to 3. A number past the end gives an infinite box
  // and does not throw.
  EXPECT_TRUE(frame.FrameBox(4).IsInfinite());
  EXPECT_TRUE(frame.FrameBox(1000).IsInfinite());
  // Four outlines, a symbol and three texts, each text inside its cell.
  int outlines = 0, texts = 0, symbols = 0;
  for (const auto& component : container.Components()) {
    outlines += std::holds_alternative<BasePMIG_GraphicsContainer::Polyline>(component);
    symbols += std::holds_alternative<BasePMIG_GraphicsContainer::Symbol>(component);
    if (const auto* text = std::get_if<BasePMIG_GraphicsContainer::Text>(&component)) {
      ++texts;
      EXPECT_TRUE(whole.Contains(text->pen));
    }
  }
  EXPECT_EQ(outlines, 4);
  EXPECT_EQ(symbols, 1);
  EXPECT_EQ(texts, 3);
}

TEST(FerroxPMIDrawing, DegenerateDrawingCallsDrawNothing) {
  BasePMIG_GraphicsContainer container;
  const ModelData_Point centre(1, 1, 0);
  // The calls share one container, so the single emptiness check after the loop covers them
  // together. They include zero lengths, radii, heights and areas, an arc with equal angles, a
  // direction without length, and three corners on one line.
  const std::function<void()> calls[] = {
      [&] { container.AddLine({1, 1}, {1, 1}); },
      [&] { container.AddPolyline({{1, 1}, {1, 1}, {1, 1}}); },
      [&] { container.AddPolyline({}); },
      [&] { container.AddCircle(centre, 0, 0, 2 * M_PI); },
      [&] { container.AddCircle(centre, 1, 1, 1); },
      [&] { container.AddFilledCircle(centre, 0); },
      [&] { container.AddCross(centre, 0); },
      [&] { container.AddBox(ModelData_Box2d()); },
      [&] { container.AddBox({2, 2}, {2, 2}); },
      [&] { container.AddFilledBox(Box(0, 0, 5, 0)); },
      [&] { container.AddTriangle({1, 1}, {1, 1}, {1, 1}); },
      [&] { container.AddFilledTriangle({0, 0}, {1, 1}, {2, 2}); },
      [&] { container.AddWave({0, 0}, ModelData_Direction2d(1, 0), 0); },
      [&] { container.AddWave({0, 0}, ModelData_Direction2d(0, 0), 1); },
      [&] { container.AddText("", {0, 0}, 1); },
      [&] { container.AddText("A", {0, 0}, 0); },
      [&] { container.AddSymbolTextAligned(ModelData_PMISymbolComponentImpl::None, {0, 0}, 1); },
      [&] { container.AddSymbolTextAligned(ModelData_PMISymbolComponentImpl::Depth, {0, 0}, 0); },
      [&] { container.AddCurveSegment(Segment::MakeLineSegment({3, 3}, {3, 3})); },
      [&] { container.AddCurveSegment(Segment::MakeArcSegment({3, 3}, {4, 4}, {3, 3})); },
  };
  for (const auto& call : calls) EXPECT_NO_THROW(call());
  EXPECT_TRUE(container.IsEmpty());
  EXPECT_TRUE(container.ComputeBox().IsInfinite());
  EXPECT_TRUE(container.MakeGraphicalElement(1).IsEmpty());
  // Even when nothing is drawn, the returned box is finite and sits at the pen, so code that
  // places the next piece at its right edge can go on without a special case.
  const ModelData_Box2d symbolBox = container.AddSymbolTextAligned(ModelData_PMISymbolComponentImpl::None, {7, 1}, 1);
  EXPECT_EQ(symbolBox.XMin(), 7);  // a zero-width box at the pen
  EXPECT_EQ(symbolBox.XMax(), 7);

  // A half circle from a huge angle, where a step of 1 is lost in rounding,
  // still has a box.
  const double huge = std::ldexp(1.0, 53) * (M_PI / 2);
  container.AddCircle(centre, 1, huge, huge + M_PI);
  const ModelData_Box2d arcBox = container.ComputeBox();
  EXPECT_FALSE(arcBox.IsInfinite());
  // The container was empty until now, so the box is that of the arc alone and cannot be wider
  // than the diameter 2.
  EXPECT_LE(arcBox.XMax() - arcBox.XMin(), 2.0 + 1e-9);
}

// One broken component is enough to spoil the box of a container that also holds valid ones. The
// failure stays visible in the box and is not hidden by skipping the bad value.
TEST(FerroxPMIDrawing, ANonFiniteCoordinateMakesTheBoxNonFinite) {
  const struct {
    const char* name;
    std::function<void(BasePMIG_GraphicsContainer&)> draw;
  } cases[] = {
      {"NaN line end", [](auto& c) { c.AddLine({0, 0}, {NaN, 1}); }},
      {"infinite line end", [](auto& c) { c.AddLine({0, 0}, {1, HUGE_VAL}); }},
      {"NaN circle radius", [](auto& c) { c.AddCircle(ModelData_Point(0, 0, 0), NaN, 0, 1); }},
      {"NaN circle angle", [](auto& c) { c.AddCircle(ModelData_Point(0, 0, 0), 1, 0, NaN); }},
      {"NaN text height", [](auto& c) { c.AddText("A", {0, 0}, NaN); }},
      {"infinite text pen", [](auto& c) { c.AddText("A", {-HUGE_VAL, 0}, 1); }},
      {"NaN triangle corner", [](auto& c) { c.AddFilledTriangle({0, 0}, {1, 0}, {0, NaN}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BasePMIG_GraphicsContainer container;
    // A valid box comes first, so that an infinite result can only come from the broken component
    // and not from an empty container.
    container.AddBox(Box(0, 0, 1, 1));
    c.draw(container);
    EXPECT_TRUE(container.ComputeBox().IsInfinite());
    // Appending it anchors nothing and keeps the target's box non-finite.
    BasePMIG_GraphicsContainer target;
    target.AddLine({5, 5}, {6, 6});
    // Without a finite box there is nothing to anchor, yet the components are still taken over.
    // The target then holds its line, the valid box and the broken component.
    target.AppendContainer(container, BasePMIG_PositionPoint({0, 0}, BasePMIG_Center));
    EXPECT_TRUE(target.ComputeBox().IsInfinite());
    // The element leaves the broken component out and keeps the rest.
    const ModelData_PMIGraphicalElement element = target.MakeGraphicalElement(1);
    // Of the three components two remain. The filter works on single components, so one bad value
    // does not cost the rest of the drawing.
    EXPECT_EQ(element.Components().size(), target.Components().size() - 1);
  }
}

TEST(FerroxPMIDrawing, TheElementTakesTheContentScaledIntoThePlanesSpace) {
  // A plane through (10, 0, 0) facing +X: 2D x runs along model Y, 2D y
  // along model Z.
  const ModelData_Plane plane(ModelData_Axis3Placement(ModelData_Point(10, 0, 0), ModelData_Direction(1, 0, 0),
                                                       ModelData_Direction(0, 1, 0)));
  // The third axis follows from the other two: X cross Y is Z, so 2D (a, b) stands for the model
  // point (10, a, b).
  BasePMIG_GraphicsContainer container(plane);
  container.AddLine({1, 2}, {3, 2});
  // The model x of 55 is dropped by the projection, which leaves the 2D centre (1, 1).
  container.AddCircle(ModelData_Point(55, 1, 1), 0.5, 0, M_PI);  // projected onto the plane
  container.AddText("A", {1, 1}, 2);
  container.AddSymbolTextAligned(ModelData_PMISymbolComponentImpl::Flatness, {2, 1}, 2);
  container.AddFilledTriangle({0, 0}, {1, 0}, {0, 1});
  const ModelData_Point2d projected = BasePMIG_Helper::ProjectPointOnPlane(plane, ModelData_Point(55, 1, 1));
  EXPECT_EQ(projected.X(), 1);
  EXPECT_EQ(projected.Y(), 1);

  // The factor applies to the 2D content before it is placed, not to the plane. The line end (3,
  // 2) becomes (6, 4) and then the model point (10, 6, 4), with the plane still at x = 10.
  const ModelData_PMIGraphicalElement element = container.MakeGraphicalElement(2);
  EXPECT_EQ(element.Plane().Placement().Axis().X(), 1);
  const auto& components = element.Components();
  // The element keeps the order of the drawing calls, which the fixed indices below rely on.
  ASSERT_EQ(components.size(), 5u);
  const auto& line = std::get<ModelData_PMIGraphicalElement::Polyline>(components[0]);
  EXPECT_EQ(line.points[1].X(), 10);
  EXPECT_EQ(line.points[1].Y(), 6);
  EXPECT_EQ(line.points[1].Z(), 4);
  const auto& arc = std::get<ModelData_PMIGraphicalElement::Arc>(components[1]);
  EXPECT_EQ(arc.centre.X(), 10);
  EXPECT_EQ(arc.centre.Y(), 2);
  // Lengths are scaled, from 0.5 to 1 here and from 2 to 4 for the text height, but angles are
  // not.
  EXPECT_EQ(arc.radius, 1);
  EXPECT_EQ(arc.endAngle, M_PI);
  const auto& text = std::get<ModelData_PMIGraphicalElement::Text>(components[2]);
  EXPECT_EQ(text.text.ToUTF8().String(), "A");
  EXPECT_EQ(text.height, 4);
  EXPECT_EQ(text.position.Z(), 2);
  const auto& symbol = std::get<ModelData_PMIGraphicalElement::Symbol>(components[3]);
  EXPECT_EQ(symbol.code, ModelData_PMISymbolComponentImpl::Flatness);
  EXPECT_EQ(symbol.position.Y(), 4);
  EXPECT_EQ(std::get<ModelData_PMIGraphicalElement::Triangle>(components[4]).corners[2].Z(), 2);

  // An empty plane is the model's XY plane.
  BasePMIG_GraphicsContainer flat;
  flat.AddLine({1, 2}, {3, 4});
  const ModelData_Point end = flat.Make3d({3, 4});
  EXPECT_EQ(end.X(), 3);
  EXPECT_EQ(end.Y(), 4);
  EXPECT_EQ(end.Z(), 0);
}

// Lists texts and symbols in drawing order and skips other components. A symbol is written as its
// code in angle brackets, so the diameter sign shows up as "<10>" and can be compared in the same
// list as the texts.
std::vector<std::string> Texts(const BasePMIG_GraphicsContainer& container) {
  std::vector<std::string> texts;
  for (const auto& component : container.Components()) {
    if (const auto* text = std::get_if<BasePMIG_GraphicsContainer::Text>(&component)) {
      texts.push_back(text->text.ToUTF8().String());
    } else if (const auto* symbol = std::get_if<BasePMIG_GraphicsContainer::Symbol>(&component)) {
      texts.push_back("<" + std::to_string(symbol->code) + ">");
    }
  }
  return texts;
}

// Mode 1 shows the value alone, and the unknown mode 9 does the same. Mode 2 shows the limits, 10
// + 0.2 and 10 - 0.1; mode 3 adds the upper deviation, mode 4 one plus-minus value, mode 5 both
// deviations. The lower deviation is passed as a positive number and gets its minus sign in the
// text. A value of -0.001 at two decimals loses its sign and reads "0.00", and 99 decimals are cut
// to 10.
TEST(FerroxPMIDrawing, TheMainValueOfADimension) {
  const struct {
    const char* name;
    int mode;
    double value, upper, lower;
    int decimals, format;
    bool angular, reference;
    std::vector<std::string> expected;
  } cases[] = {
      {"no tolerance", 1, 25.4, 0.1, 0.1, 2, 3, false, false, {"<10>", "25.40"}},
      {"unknown mode", 9, 25.4, 0.1, 0.1, 0, 3, false, false, {"<10>", "25"}},
      {"limits", 2, 10, 0.2, 0.1, 1, 3, false, false, {"<10>", "10.2", "9.9"}},
      {"upper only", 3, 10, 0.2, 0.1, 1, 3, false, false, {"<10>", "10.0", "+0.2"}},
      {"symmetric", 4, 10, 0.1, 0.1, 2, 3, false, false, {"<10>", "10.00", "\u00B10.10"}},
      {"deviations", 5, 10, 0.2, 0.1, 2, 3, false, false, {"<10>", "10.00", "+0.20", "-0.10"}},
      {"angle", 5, 90, 0.5, 0.25, 1, 4, true, false, {"<10>", "90.0\u00B0", "+0.5\u00B0", "-0.2\u00B0"}},
      {"reference", 1, -0.001, 0, 0, 2, 3, false, true, {"<10>", "(", "0.00", ")"}},
      {"decimals clamped", 1, 1.5, 0, 0, 99, 3, false, false, {"<10>", "1.5000000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BasePMIG_GraphicsContainer container;
    // The values are given by position. Several neighbours share a type, so a reordered field
    // would still compile and quietly change the case.
    BasePMIG_DimensionMainValueRenderer renderer{c.reference, false, false,
                                                  {{"", ModelData_PMISymbolComponentImpl::Diameter, true}}, {},
                                                  c.angular, 2.0, 0.4, c.value, c.upper, c.lower, c.mode,
                                                  c.decimals, c.format, &container};
    renderer.Render(true, {5, 5});
    EXPECT_EQ(Texts(container), c.expected);
    // From the point, left to right (stacked pieces share their x).
    EXPECT_EQ(container.ComputeBox().XMin(), 5);
    double x = 5;
    for (const auto& component : container.Components()) {
      const double penX = std::visit(
          [](const auto& value) {
            // The test has to be made at compile time, because the visitor is instantiated for
            // component types without a pen as well. Those give 0, which fails the check below
            // since x starts at 5.
            if constexpr (requires { value.pen; }) return value.pen.X();
            return 0.0;
          },
          component);
      EXPECT_GE(penX, x);
      x = penX;
    }
  }

  // A hidden value draws nothing; a missing container is refused.
  BasePMIG_GraphicsContainer container;
  BasePMIG_DimensionMainValueRenderer renderer;
  // The fields not set here keep their defaults. The same renderer is used for both checks, so the
  // later throw is due to the missing target and not to the other settings.
  renderer.textSize = 2;
  renderer.value = 1;
  renderer.target = &container;
  renderer.Render(false, {0, 0});
  EXPECT_TRUE(container.IsEmpty());
  renderer.target = nullptr;
  EXPECT_THROW(renderer.Render(true, {0, 0}), Base_Exception);

  // The value in inches with its millimetres in brackets, then below.
  for (const bool oneLine : {true, false}) {
    SCOPED_TRACE(oneLine);
    BasePMIG_GraphicsContainer dual;
    // One inch is shown with three decimals, and 1 * 25.4 with two. The diameter sign is in the
    // second list, so it precedes the millimetres and not the inches.
    BasePMIG_DimensionMainValueRenderer inches{false, true, oneLine, {}, {{"", ModelData_PMISymbolComponentImpl::Diameter, true}},
                                               false, 2.0, 0.4, 1.0, 0, 0, 1, 3, 3, &dual};
    inches.Render(true, {0, 0});
    const std::vector<std::string> expected =
        oneLine ? std::vector<std::string>{"1.000", "[", "<10>", "25.40", "]"}
                : std::vector<std::string>{"1.000", "<10>", "25.40"};
    EXPECT_EQ(Texts(dual), expected);
    const auto& last = std::get<BasePMIG_GraphicsContainer::Text>(dual.Components().back());
    // On one line the last text is the closing bracket on the baseline, y = 0. On two lines it is
    // "25.40", whose pen lies below the baseline.
    EXPECT_EQ(last.pen.Y() < 0, !oneLine);
  }
}

// A tolerance frame drawn on a plane and handed to a part's PMI table, as a
// reader's PMI provider does it.
class FrameProvider : public ModelData_PMITable::Provider {
public:
  // Order matters: the frame must be finalized before the element is made, or the container would
  // still be empty. The same plane object goes to the table and to the element, which lets the
  // test match the two.
  void Feed(ModelData_PMITable& table) const override {
    const ModelData_Plane plane(ModelData_Axis3Placement(ModelData_Point(0, 0, 7), ModelData_Direction(0, 0, 1),
                                                         ModelData_Direction(1, 0, 0)));
    BasePMIG_GraphicsContainer container(plane);
    BasePMIG_FrameGen frame(BasePMIG_PositionPoint({10, 20}, BasePMIG_BottomLeft), 2.5);
    frame.AddFrame(0, {0, {{"", ModelData_PMISymbolComponentImpl::Flatness, true}}});
    frame.AddFrame(0, {1, {{"0.05", {}, false}}});
    frame.FinalizeFrame(container);
    const ModelData_PMIPlane pmiPlane(container.Plane());
    table.AddPlane(pmiPlane);
    ModelData_PMIGraphicalElement element = container.MakeGraphicalElement(1.0);
    element.SetPlane(pmiPlane);
    ModelData_PMIData data(element);
    data.SetType(ModelData_PMIT_GeometricTolerance);
    data.SetName("Flatness.1");
    table.Add(data);
  }
};

// Collects what Accept passes to it, sorted by kind. Arcs and triangles share one counter because
// a tolerance frame needs neither, and the z of the outline points shows whether the content
// reached the plane's height.
class Collect : public ModelData_PMIGraphicalElement::ComponentVisitor {
public:
  void operator()(const ModelData_PMIGraphicalElement::Polyline& polyline) override {
    ++outlines;
    for (const ModelData_Point& point : polyline.points) z.push_back(point.Z());
  }
  void operator()(const ModelData_PMIGraphicalElement::Arc&) override { ++others; }
  void operator()(const ModelData_PMIGraphicalElement::Triangle&) override { ++others; }
  void operator()(const ModelData_PMIGraphicalElement::Text& text) override { texts.push_back(text.text.ToUTF8().String()); }
  void operator()(const ModelData_PMIGraphicalElement::Symbol& symbol) override { symbols.push_back(symbol.code); }
  int outlines = 0, others = 0;
  std::vector<double> z;
  std::vector<std::string> texts;
  std::vector<int> symbols;
};

TEST(FerroxPMIDrawing, AToleranceFrameDrawnIntoAPartsTable) {
  ModelData_Part part = ModelData_Part::Create("Plate");
  ModelData_PMITable table = ModelData_PMITable::Create();
  // The intrusive pointer takes charge of the new provider, so nothing here deletes it.
  table.AddProvider(boost::intrusive_ptr<FrameProvider>(new FrameProvider()));
  part.AddPMI(table);
  const std::vector<ModelData_PMIData> data = part.PMI().at(0).Data();
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].Type(), ModelData_PMIT_GeometricTolerance);
  // The data was read through the part and the planes come from the local table, so this also
  // shows that both give the same content.
  EXPECT_TRUE(data[0].GraphicalElement().Plane() == table.Planes().at(0));
  Collect collect;
  data[0].GraphicalElement().Accept(collect);
  // One outline per cell, for the flatness symbol and for the value.
  EXPECT_EQ(collect.outlines, 2);
  EXPECT_EQ(collect.others, 0);
  EXPECT_EQ(collect.texts, std::vector<std::string>{"0.05"});
  EXPECT_EQ(collect.symbols, std::vector<int>{ModelData_PMISymbolComponentImpl::Flatness});
  // The frame was drawn in 2D without any z; the 7 comes from the origin of the provider's plane.
  for (const double z : collect.z) EXPECT_EQ(z, 7);  // in the plane's space
}

}  // namespace ferrox_pmi_drawing_test
