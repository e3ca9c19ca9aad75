/*
 * Converts a dimension into extension lines, a dimension line or leader, end symbols and value
 * text. Convert copies the schema's values into f, which the other methods read, and renders the
 * text near the origin in valueContainer so that it can be measured before it is placed. The
 * dimension kind then selects linear or diameter drawing, and the linear path selects one of three
 * layouts by lineLayout. A layout places the text and leaves the dimension curve in a member,
 * along which the arrow tails are drawn afterwards. Stored lengths are mostly in display units and
 * are multiplied by the view's display ratio when drawn.
 */
#include "pmig/CATPMIG_DimensionConverter.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "kit/Base/Base_Helper.h"
#include "kit/PMIG/BasePMIG_DimensionMainValueRenderer.h"
#include "kit/PMIG/BasePMIG_PositionHelper.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"
#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_TextHelper.h"

namespace ferrox::internal {

namespace {

using Intersector = BasePMIG_CurveSegmentIntersector;

// A plain pair for vector arithmetic. It need not have unit length and may be zero, which happens
// when two of the dimension's points coincide.
struct V2
{
    double x;
    double y;
};

// The result points from b to a, so Sub(point, origin) leads from the extension origin to the
// dimension point.
V2 Sub(const ModelData_Point2d& a, const ModelData_Point2d& b)
{
    return {a.X() - b.X(), a.Y() - b.Y()};
}

// Divided by its length unless that is below the smallest normal number.
V2 Norm(V2 v)
{
    const double length = std::hypot(v.x, v.y);
    return length > DBL_MIN ? V2{v.x / length, v.y / length} : v;
}

// Rotates counter-clockwise by an angle in radians: a quarter turn takes (1, 0) to (0, 1).
V2 Turned(V2 v, double angle)
{
    return {std::cos(angle) * v.x - std::sin(angle) * v.y, std::sin(angle) * v.x + std::cos(angle) * v.y};
}

double Dot(V2 a, V2 b)
{
    return a.x * b.x + a.y * b.y;
}

// With a unit vector, k is the distance moved; with a zero vector the point stays where it is,
// whatever k is.
ModelData_Point2d Moved(const ModelData_Point2d& p, V2 v, double k = 1.0)
{
    return ModelData_Point2d(p.X() + k * v.x, p.Y() + k * v.y);
}

double Distance(const ModelData_Point2d& a, const ModelData_Point2d& b)
{
    return std::hypot(a.X() - b.X(), a.Y() - b.Y());
}

ModelData_Direction2d Dir(V2 v)
{
    // Kept as it is: a zero vector stays zero.
    ModelData_Direction2d d;
    d = ModelData_Direction2d(v.x, v.y);
    return d;
}

ModelData_Point2d BoxCentre(const ModelData_Box2d& box)
{
    return ModelData_Point2d((box.XMin() + box.XMax()) / 2.0, (box.YMin() + box.YMax()) / 2.0);
}

// A null text reads as an empty one, which Convert in turn treats as no side text.
std::string Text(const std::shared_ptr<std::string>& text)
{
    return text ? *text : std::string();
}

// The side direction of an end symbol: across its extension line, pointing
// away from the other end; along the dimension when the extension line has
// no length.
V2 SymbolDirection(const ModelData_Point2d& p, const ModelData_Point2d& other, const ModelData_Point2d& e)
{
    // For p = (50, 10), other = (0, 10) and e = (50, 0), along is (1, 0) and w is (0, 1). The
    // quarter turn gives (-1, 0), whose dot product with along is -1, so it is flipped to (1, 0),
    // away from the other end.
    const V2 along = Norm(Sub(p, other));
    const V2 w = Norm(Sub(p, e));
    // Norm returns either a unit vector or its tiny input, so a short w means that p and e
    // practically coincide and there is no extension line to be perpendicular to.
    if (std::hypot(w.x, w.y) < 1e-5) {
        return along;
    }
    V2 d = Turned(w, 1.5707963267948966);
    if (Dot(d, along) < 0.0) {
        d = {-d.x, -d.y};
    }
    return Norm(d);
}

// The unit a dimension's value is shown in, by its stored unit code: the
// factor from the stored value to the shown one, whether it is an angle
// (whose tolerances are shown as stored), and whether the value is shown a
// second time in millimetres.
struct ShownUnit
{
    double factor = 1.0;
    bool angle = false;
    bool dual = false;
};

// The factor is the reciprocal of the kit's coefficient because the stored value is converted into
// the unit, not out of it.
ShownUnit LengthUnit(Base_LengthUnit unit, bool dual = false)
{
    return {1.0 / Base_Helper::UnitCoef(unit), false, dual};
}

// Only codes 3 and 14 ask for the second value in millimetres. For codes 6 to 8 a stored 1.5708 is
// shown as 90. A code without a case, such as 1 or 22, falls back to millimetres.
ShownUnit UnitOf(std::int32_t code)
{
    switch (code) {
    case 3:
    case 14:
        return LengthUnit(Base_LU_Inches, true);
    case 4:
    case 11:
    case 20:
    case 21:
        return LengthUnit(Base_LU_Inches);
    case 6:
    case 7:
    case 8:
        // Angles are stored in radians; the kit has no angle unit table, so
        // its angle unit 1, the degree, is one of pi / 180 radians.
        return {180.0 / std::numbers::pi, true, false};
    case 9:
        // Its angle unit 0, the radian.
        return {1.0, true, false};
    case 15:
        return LengthUnit(Base_LU_Micrometers);
    case 17:
        return LengthUnit(Base_LU_Centimeters);
    case 18:
        return LengthUnit(Base_LU_Meters);
    case 19:
        return LengthUnit(Base_LU_Kilometers);
    default:
        return LengthUnit(Base_LU_Millimeters);
    }
}

} // namespace

// The dimension's values read from the schema's fields. Rows marked "chosen"
// are this reader's reading of which stored value means what; they are the
// first to check against real parts.
CATPMIG_DimensionConverter::Fields CATPMIG_DimensionConverter::ReadFields(const CATPMISchema_Dimension& d)
{
    // Gaps, overruns and leg lengths are copied without scaling; the drawing methods apply the
    // display ratio, so scaling them here as well would count it twice.
    Fields f;
    f.kind = d.InstKind;                 // the instance's first integer
    f.fullDiameterLine = d.InstFlag1;    // the instance's second flag
    f.point1 = ModelData_Point2d(d.MathBlockB[0], d.MathBlockB[1]); // chosen: reals 0 and 1
    f.point2 = ModelData_Point2d(d.MathBlockB[2], d.MathBlockB[3]); // chosen: reals 2 and 3
    f.extensionOrigin1 = ModelData_Point2d(d.MathBlockA[0], d.MathBlockA[1]); // chosen: reals 6 and 7
    f.extensionOrigin2 = ModelData_Point2d(d.MathBlockA[2], d.MathBlockA[3]); // chosen: reals 8 and 9
    f.value = d.MathValue12;             // the one other measured value
    f.extensionOverrun1 = d.ExtensionValue5; // chosen
    f.extensionOverrun2 = d.ExtensionValue6; // chosen
    f.extensionGap1 = d.ExtensionValue3;     // chosen
    f.extensionGap2 = d.ExtensionValue4;     // chosen
    f.symbol1 = d.LineInt0;                  // chosen: the line's integers in order
    f.symbol2 = d.LineInt1;
    f.lineLayout = d.LineInt2;
    f.arrowMode = d.LineInt3;
    f.legLength = d.LineValue3;              // chosen
    f.leaderAngle = d.LineValue5;            // chosen
    f.leaderLength = d.LineValue6;           // chosen
    f.fontSize = d.MainValue0;               // chosen
    f.precision = d.MainValue1;              // chosen: starts at 1, whole units
    f.unitCode = d.MainFormat;               // chosen: 1 to 22, the unit table's range
    f.prefixText1 = Text(d.MainText5);       // the main value's texts 5, 6, 1 and 2
    f.prefixText2 = Text(d.MainText6);
    f.textBefore = Text(d.MainText1);
    f.textAfter = Text(d.MainText2);
    f.toleranceKind = d.TolInt2;             // the one tolerance integer
    f.toleranceUpper = d.TolValue0;          // chosen
    f.toleranceLower = d.TolValue1;          // chosen
    f.valueOffset = ModelData_Point2d(d.ValueInst1, d.ValueInst2);
    f.frameKind = d.ValueStyle3;             // chosen
    f.placementMode = d.StyleInt3;           // chosen: starts at 1
    f.directionStyle = d.StyleInt2;          // chosen: starts at 2, no flip
    // Unlike in the datum converters, a cleared flag does not end the conversion: it is passed to
    // the value renderer and consulted by the regular layout, while extension lines are still
    // drawn.
    f.shown = d.StateFlag;
    return f;
}

int CATPMIG_DimensionConverter::Decimals(double precision)
{
    static constexpr double steps[5] = {1.0, 0.1, 0.01, 0.001, 0.0001};
    for (int i = 0; i < 5; ++i) {
        if (std::fabs(precision - steps[i]) <= 1e-7) {
            return i;
        }
    }
    return 2;
}

// Maps the stored tolerance kind to the renderer's mode number, with 0 for kinds that have no
// case.
int CATPMIG_DimensionConverter::ToleranceMode(std::int32_t kind, double upper, double lower)
{
    switch (kind) {
    case 0:
        return 1;
    case 1:
    case 2:
    case 4:
    case 5:
    case 10:
    case 11:
    case 12:
        // Equal sizes select the symmetric mode: upper 0.1 with lower -0.1 gives 4, while upper
        // 0.2 with lower -0.1 gives 5. The unscaled values serve here, since Convert scales both
        // limits by the same factor.
        return std::fabs(lower) == upper ? 4 : 5;
    case 6:
        return 2;
    case 23:
        return 3;
    default:
        return 0;
    }
}

// Tells whether the arrows are turned round: by arrow mode 2 whatever the length, or by mode 0
// when the two points are closer than the threshold. With a ratio of 1 and a reverseLimit of 3 the
// threshold is 9.4292, so points 8 apart are reversed and points 12 apart are not.
bool CATPMIG_DimensionConverter::Reversed(const CATPMIG_DisplayInfo& info) const
{
    const double r = info.DisplayRatio();
    const double threshold = r * info.GetDimensionParameters().reverseLimit + r * 6.4292;
    return f.arrowMode == 2 || (f.arrowMode == 0 && Distance(f.point1, f.point2) < threshold);
}

// A nonzero frame kind selects the frame's gap, even for kinds for which Convert draws no box.
double CATPMIG_DimensionConverter::TextGap(const CATPMIG_DisplayInfo& info) const
{
    const auto parameters = info.GetDimensionParameters();
    return f.frameKind != 0 ? parameters.frameGap : parameters.textGap;
}

ModelData_PMIData CATPMIG_DimensionConverter::Convert(const CATPMISchema_Dimension& dimension,
                                                      const CATPMISchema_View& view, CATPMIG_Context& context)
{
    // This has to come first, as the text size, the unit and the helper methods all depend on f.
    f = ReadFields(dimension);
    const CATPMIG_DisplayInfo info(context.Standard(), f.fontSize, view.DisplayRatio);
    CATPMIG_ConverterHelper::FillPlane(container, dimension, view);
    // The text is built in its own container but ends up in the main one, so both must share a
    // plane.
    valueContainer.SetPlane(container.Plane());

    const ShownUnit unit = UnitOf(f.unitCode);
    const double p = info.TextPadding();
    BasePMIG_DimensionMainValueRenderer renderer;
    renderer.isReference = false;
    renderer.isDual = unit.dual;
    renderer.dualOnOneLine = unit.dual;
    renderer.prefix1 = CATPMIG_TextHelper::ParsePrefix(f.prefixText1);
    renderer.prefix2 = CATPMIG_TextHelper::ParsePrefix(f.prefixText2);
    renderer.isAngular = f.kind == 4;
    renderer.textSize = info.TextSize();
    renderer.textPadding = p;
    renderer.value = f.value * unit.factor;
    // Angle tolerances are not converted with the value: a stored angle of 0.5236 is shown as 30,
    // while its tolerance of 0.5 stays 0.5.
    renderer.upperTolerance = unit.angle ? f.toleranceUpper : f.toleranceUpper * unit.factor;
    // The renderer receives the lower limit as a magnitude, so a stored -0.1 arrives as 0.1.
    renderer.lowerTolerance = std::fabs(f.toleranceLower) * (unit.angle ? 1.0 : unit.factor);
    renderer.toleranceMode = ToleranceMode(f.toleranceKind, f.toleranceUpper, f.toleranceLower);
    renderer.decimals = Decimals(f.precision);
    renderer.valueFormat = f.kind == 4 ? 4 : 3;
    renderer.target = &valueContainer;
    renderer.Render(f.shown, ModelData_Point2d(0.0, 0.0));
    // Measured before the side texts are added, so this box covers the main value alone. The
    // layouts need it to align on the value rather than on the whole text.
    valueBox = valueContainer.ComputeBox();

    // Renders a side text by itself at the origin, then appends it to valueContainer at the given
    // anchor and keeps the box that this returns.
    const auto sideText = [&](const std::string& text, const BasePMIG_PositionPoint& point) {
        BasePMIG_GraphicsContainer rendered(container.Plane());
        BasePMIG_TextHelper::ParsedText piece;
        piece.text = Base_UTF16String(text.c_str());
        BasePMIG_TextHelper::RenderSingleLine(rendered, {piece}, ModelData_Point2d(0.0, 0.0), info.TextSize());
        return valueContainer.AppendContainer(rendered, point);
    };
    // The text before the value ends one padding left of the origin, where the value was rendered.
    // Without such a text, the box is a zero-width strip on the value's left edge, so the shift
    // computed from it later is 0.
    beforeTextBox = !f.textBefore.empty()
                        ? sideText(f.textBefore, BasePMIG_PositionPoint(ModelData_Point2d(-p, 0.0), BasePMIG_BottomRight))
                        : ModelData_Box2d(valueBox.MinCorner(), ModelData_Point2d(valueBox.XMin(), valueBox.YMax()));
    // The text after the value starts one padding beyond the value's right edge and shares its
    // bottom. The fallback is again a zero-width strip, this time on the right edge.
    afterTextBox =
        !f.textAfter.empty()
            ? sideText(f.textAfter,
                       BasePMIG_PositionPoint(
                           ModelData_Point2d(valueBox.XMin() + std::fabs(valueBox.XMax() - valueBox.XMin()) + p,
                                             valueBox.YMin()),
                           BasePMIG_BottomLeft))
            : ModelData_Box2d(ModelData_Point2d(valueBox.XMax(), valueBox.YMin()), valueBox.MaxCorner());
    // The frame is added after the side texts so that it encloses them too. It stands half a text
    // size off: with a size of 4 the box grows by 2 on each side. An empty box is skipped, as
    // there is nothing to frame.
    if (f.frameKind == 5) {
        const ModelData_Box2d box = valueContainer.ComputeBox();
        if (!box.IsEmpty()) {
            const double grow = 0.5 * info.CATIATextSize();
            valueContainer.AddBox(ModelData_Point2d(box.XMin() - grow, box.YMin() - grow),
                                  ModelData_Point2d(box.XMax() + grow, box.YMax() + grow));
        }
    }

    // A kind without a case draws no lines or text, but the container still goes through
    // MakeResult.
    switch (f.kind) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 7:
    case 10:
    case 11:
    case 12:
    case 26:
        DrawLinearDimension(info);
        break;
    case 5:
    case 9:
    case 23:
        DrawDiameterDimension(info);
        break;
    default:
        break;
    }
    return CATPMIG_ConverterHelper::MakeResult(container, ModelData_PMIT_Dimension, &dimension, context);
}

void CATPMIG_DimensionConverter::DrawLinearDimension(const CATPMIG_DisplayInfo& info)
{
    const double r = info.DisplayRatio();
    // These unit vectors point from each extension origin to its dimension point. If the two
    // coincide the vector stays zero, and both ends of the extension line fall on one point.
    const V2 u1 = Norm(Sub(f.point1, f.extensionOrigin1));
    const V2 u2 = Norm(Sub(f.point2, f.extensionOrigin2));
    // The line starts a gap after the origin and runs past the dimension point: origin (0, 0),
    // point (0, 20), gap 1 and overrun 2 at a ratio of 1 give a line from (0, 1) to (0, 22).
    container.AddLine(Moved(f.extensionOrigin1, u1, f.extensionGap1 * r), Moved(f.point1, u1, f.extensionOverrun1 * r));
    container.AddLine(Moved(f.extensionOrigin2, u2, f.extensionGap2 * r), Moved(f.point2, u2, f.extensionOverrun2 * r));
    V2 dir1 = SymbolDirection(f.point1, f.point2, f.extensionOrigin1);
    bool extend1 = false;
    bool extend2 = false;
    // The layout places the value and sets dimensionCurve as well as the two extend flags, so the
    // symbols can only be drawn after it.
    switch (f.lineLayout) {
    case 3:
        DrawLinearLeaderTwoParts(info, extend1, extend2);
        break;
    case 1:
        DrawLinearTwoParts(info, extend1, extend2);
        break;
    case 0:
        DrawLinearRegular(info, extend1, extend2);
        break;
    default:
        break;
    }
    // Without a curve the arrow tails have nothing to follow, so the ends get no symbols; the
    // extension lines added above remain.
    if (!dimensionCurve) {
        return;
    }
    V2 dir2 = SymbolDirection(f.point2, f.point1, f.extensionOrigin2);
    // This is the same threshold as in Reversed. The two must change together, or symbols would
    // flip without matching tail flags.
    const double r3 = r * info.GetDimensionParameters().reverseLimit + r * 6.4292;
    // Both directions start out pointing away from the opposite end. Mode 2 flips both, mode 3
    // only the second and mode 4 only the first, while mode 0 flips both on a short dimension.
    // Other modes keep them as computed.
    switch (f.arrowMode) {
    case 0:
        if (Distance(f.point1, f.point2) < r3) {
            dir1 = {-dir1.x, -dir1.y};
            dir2 = {-dir2.x, -dir2.y};
        }
        break;
    case 2:
        dir1 = {-dir1.x, -dir1.y};
        dir2 = {-dir2.x, -dir2.y};
        break;
    case 3:
        dir2 = {-dir2.x, -dir2.y};
        break;
    case 4:
        dir1 = {-dir1.x, -dir1.y};
        break;
    default:
        break;
    }
    DrawDimensionArrow(*dimensionCurve, f.symbol1, f.point1, Dir(dir1), info, extend1);
    DrawDimensionArrow(*dimensionCurve, f.symbol2, f.point2, Dir(dir2), info, extend2);
}

void CATPMIG_DimensionConverter::DrawLinearRegular(const CATPMIG_DisplayInfo& info, bool& extend1, bool& extend2)
{
    // The last argument is true only for kind 4, the kind Convert renders as an angle.
    dimensionCurve = CATPMIG_DimensionConverterHelper::GenerateDimensionCurve(
        f.point1, f.point2, f.extensionOrigin1, f.extensionOrigin2, f.kind == 4);
    if (!dimensionCurve) {
        return;
    }
    V2 d = Norm(Sub(f.point1, f.point2));
    if (f.directionStyle == 1) {
        d = {-d.x, -d.y};
    }
    valuePoint = dimensionCurve->ComputeNewPosition(Dir(d), f.valueOffset);
    // The whole text is placed by its centre, but the offset refers to the main value. Adding the
    // difference between the centres corrects this: with the value's centre at x = 10 and the
    // whole text's at 15, the point moves by 5 and the value lands where it was meant to.
    if (!valueBox.IsEmpty()) {
        const ModelData_Point2d main = BoxCentre(valueBox);
        const ModelData_Point2d whole = BoxCentre(valueContainer.ComputeBox());
        valuePoint = ModelData_Point2d(valuePoint.X() - main.X() + whole.X(), valuePoint.Y() - main.Y() + whole.Y());
    }
    container.AppendContainer(valueContainer, BasePMIG_PositionPoint(valuePoint, BasePMIG_Center));
    ModelData_Box2d t = valueContainer.ComputeBox();
    if (Reversed(info)) {
        if (!f.shown || t.IsInfinite()) {
            extend1 = extend2 = true;
        } else {
            // With a visible value only the end farther from it gets a tail. The comparisons are
            // complementary, so a tie goes to the first end and both flags are never set together.
            extend1 = Distance(f.point2, valuePoint) <= Distance(f.point1, valuePoint);
            extend2 = Distance(f.point1, valuePoint) < Distance(f.point2, valuePoint);
        }
    }
    if (t.IsInfinite()) {
        t = ModelData_Box2d(valuePoint, valuePoint);
    }
    int k = f.placementMode;
    // Mode 2 holds only while the value lies near the span of the two points. For points (0, 0)
    // and (40, 0) that is x from -2.5 to 42.5 and y from -5 to 5: a value at (20, 3) keeps mode 2,
    // one at (20, 8) is handled as mode 1.
    if (k == 2) {
        const double xmin = std::min(f.point1.X(), f.point2.X()) - 2.5;
        const double xmax = std::max(f.point1.X(), f.point2.X()) + 2.5;
        const double ymin = std::min(f.point1.Y(), f.point2.Y()) - 5.0;
        const double ymax = std::max(f.point1.Y(), f.point2.Y()) + 5.0;
        k = valuePoint.X() >= xmin && valuePoint.X() <= xmax && valuePoint.Y() >= ymin && valuePoint.Y() <= ymax ? 2
                                                                                                                 : 1;
    }
    const double halfLength = Distance(f.point1, f.point2) / 2.0;
    if (k == 1) {
        // Mode 1 compares the offset's length with half the distance between the points. Over a
        // span of 40, an offset of (5, 3) is about 5.8 long, under 20, so a shown value takes the
        // broken line; an offset of (25, 0) takes the full curve with an extension.
        if (std::hypot(f.valueOffset.X(), f.valueOffset.Y()) > halfLength || !f.shown) {
            container.AddCurveSegment(dimensionCurve->segment);
            textEndPoint = DrawExtensionToText(Dir(d), t, info);
        } else {
            DrawCentralLineWithIntersection(t, info);
        }
    } else if (k == 2) {
        DrawCentralLineWithIntersection(t, info);
    } else if (k == 3) {
        textEndPoint = DrawExtensionToText(Dir(d), t, info);
        container.AddCurveSegment(dimensionCurve->segment);
    }
}

void CATPMIG_DimensionConverter::DrawLinearTwoParts(const CATPMIG_DisplayInfo& info, bool& extend1, bool& extend2)
{
    dimensionCurve = CATPMIG_DimensionConverterHelper::GenerateDimensionCurve(
        f.point1, f.point2, f.extensionOrigin1, f.extensionOrigin2, f.kind == 4);
    if (!dimensionCurve) {
        return;
    }
    const double r = info.DisplayRatio();
    V2 d = Norm(Sub(f.point1, f.point2));
    if (f.directionStyle == 1) {
        d = {-d.x, -d.y};
    }
    // The leg follows the dimension curve's own form, so it comes from the curve and not from a
    // plain AddLine. Its length is scaled by the display ratio.
    const Intersector::CurveSegment leg = dimensionCurve->GenerateCurveSegment(f.point2, Dir(d), f.legLength * r);
    container.AddCurveSegment(leg);
    cornerPoint = Intersector::BariValue(leg, 1.0);
    double o = f.valueOffset.X();
    // An offset of exactly 0 means that none was given, so the system default is used.
    if (o == 0.0) {
        o = info.GetDimensionsSystemParameters().offsetLinear;
    }
    textEndPoint = ModelData_Point2d(cornerPoint.X() + r * o, cornerPoint.Y());
    valuePoint = textEndPoint;
    // The point is shifted before the text is appended, because the text is anchored by its full
    // extent, side texts included.
    ShiftValuePointToIgnoreText(valuePoint, BasePMIG_LeftMiddle);
    const ModelData_Box2d b = container.AppendContainer(valueContainer, BasePMIG_PositionPoint(valuePoint, BasePMIG_LeftMiddle));
    if (!b.IsInfinite()) {
        // Once the text is placed, the shelf line is cut back to stop short of it. For a positive
        // offset, a left edge at x = 50 with a gap of 1.5 and a ratio of 2 ends the line at 47.
        const double x = (o > 0.0 ? b.XMin() : b.XMax()) + (o > 0.0 ? -1.0 : 1.0) * TextGap(info) * r;
        textEndPoint = ModelData_Point2d(x, textEndPoint.Y());
    }
    container.AddLine(cornerPoint, textEndPoint);
    container.AddCurveSegment(dimensionCurve->segment);
    if (Reversed(info)) {
        // As in the regular layout, only the end farther from the text gets a tail, and a tie goes
        // to the first end.
        extend1 = Distance(f.point2, textEndPoint) <= Distance(f.point1, textEndPoint);
        extend2 = Distance(f.point1, textEndPoint) < Distance(f.point2, textEndPoint);
    }
}

void CATPMIG_DimensionConverter::DrawLinearLeaderTwoParts(const CATPMIG_DisplayInfo& info, bool& extend1,
                                                          bool& extend2)
{
    dimensionCurve = CATPMIG_DimensionConverterHelper::GenerateDimensionCurve(
        f.point1, f.point2, f.extensionOrigin1, f.extensionOrigin2, f.kind == 4);
    if (!dimensionCurve) {
        return;
    }
    const double r = info.DisplayRatio();
    const V2 d = Norm(Sub(f.point1, f.point2));
    const V2 e = Norm(Sub(f.extensionOrigin2, f.point1));
    // The sign of e along this normal tells on which side of the dimension line the second
    // extension origin lies.
    const V2 n = Norm(Turned(d, 1.5707963267948966));
    const double a = f.leaderAngle * std::numbers::pi / 180.0;
    // The turn is chosen so that the leader leaves on the side away from that origin. For points
    // (0, 0) and (40, 0), origin (40, -20) and an angle of 90, d is (-1, 0), n is (0, -1) and the
    // dot product is positive, so d turns by -90 degrees to (0, 1), upwards.
    const V2 l = Norm(Turned(d, Dot(e, n) > 0.0 ? -a : a));
    cornerPoint = Moved(dimensionCurve->position, l, f.leaderLength * r);
    container.AddLine(dimensionCurve->position, cornerPoint);
    const bool right = f.leaderLength * r * l.x > 0.0;
    V2 h{1.0, 0.0};
    if (l.x * f.valueOffset.X() < 0.0) {
        h = {-1.0, 0.0};
    }
    double o = f.valueOffset.X();
    if (o == 0.0) {
        o = info.GetDimensionsSystemParameters().offsetLinear;
    }
    // The side has already been settled in h, so only the size of the offset counts from here on.
    o = std::fabs(o);
    textEndPoint = Moved(cornerPoint, h, r * o);
    valuePoint = textEndPoint;
    const BasePMIG_Position position = right ? BasePMIG_LeftMiddle : BasePMIG_RightMiddle;
    ShiftValuePointToIgnoreText(valuePoint, position);
    const ModelData_Box2d b = container.AppendContainer(valueContainer, BasePMIG_PositionPoint(valuePoint, position));
    if (!b.IsInfinite()) {
        const double x = (h.x > 0.0 ? b.XMin() : b.XMax()) + (h.x > 0.0 ? -1.0 : 1.0) * TextGap(info) * r;
        textEndPoint = ModelData_Point2d(x, textEndPoint.Y());
    }
    container.AddLine(cornerPoint, textEndPoint);
    container.AddCurveSegment(dimensionCurve->segment);
    // Reversed arrows both get a tail in this layout, wherever the text stands.
    if (Reversed(info)) {
        extend1 = extend2 = true;
    }
}

void CATPMIG_DimensionConverter::DrawDiameterDimension(const CATPMIG_DisplayInfo& info)
{
    const double r = info.DisplayRatio();
    // Direction style 2 runs the leg from the second point away from the first; any other style
    // runs it towards the first.
    const V2 d = f.directionStyle == 2 ? Norm(Sub(f.point2, f.point1)) : Norm(Sub(f.point1, f.point2));
    // The text side follows the leg's horizontal lean. An exactly vertical leg has d.x = 0 and
    // counts as left.
    const bool right = d.x > 0.0;
    const double s = right ? 1.0 : -1.0;
    // For point2 = (30, 40), d = (0.6, 0.8), a leg of 10 and a ratio of 1 the corner is (36, 48).
    cornerPoint = Moved(f.point2, d, r * f.legLength);
    // The offset is measured along the text side, so s turns a positive one leftwards when the leg
    // leans left. Below 1e-9 it counts as not given, and the default leader length takes its
    // place.
    const double g = std::fabs(f.valueOffset.X()) > 1e-9 ? f.valueOffset.X() * s * r
                                                          : info.GetDiameterDimensionParameters().leaderLength * s;
    const BasePMIG_Position position = right ? BasePMIG_LeftMiddle : BasePMIG_RightMiddle;
    valuePoint = cornerPoint;
    ShiftValuePointToIgnoreText(valuePoint, position);
    valuePoint = ModelData_Point2d(valuePoint.X() + g, valuePoint.Y());
    const ModelData_Box2d b = container.AppendContainer(valueContainer, BasePMIG_PositionPoint(valuePoint, position));
    textEndPoint = cornerPoint;
    if (!b.IsInfinite()) {
        textEndPoint = ModelData_Point2d((right ? b.XMin() : b.XMax()) - s * TextGap(info) * r, textEndPoint.Y());
    } else {
        textEndPoint = ModelData_Point2d(textEndPoint.X() + g - s * TextGap(info), textEndPoint.Y());
    }
    container.AddLine(f.point2, cornerPoint);
    container.AddLine(textEndPoint, cornerPoint);
    // The line across both points, with a symbol at each, needs the flag and a kind other than 5.
    // Otherwise a single symbol is drawn at the second point.
    if (f.fullDiameterLine && f.kind != 5) {
        V2 a = d;
        V2 back = Norm({-d.x, -d.y});
        // Here a belongs to the second point and back to the first. Mode 2 reverses both, mode 3
        // only back and mode 4 only a. Mode 0 is not tested against the distance, unlike in linear
        // dimensions.
        if (f.arrowMode == 2) {
            a = {-d.x, -d.y};
            back = d;
        } else if (f.arrowMode == 3) {
            back = d;
        } else if (f.arrowMode == 4) {
            a = {-d.x, -d.y};
        }
        container.AddLine(f.point1, f.point2);
        // The pairing differs from the linear case: symbol1 goes to point2 and symbol2 to point1.
        CATPMIG_ConverterHelper::AddDimensionSymbol(container, f.symbol1, f.point2, Dir(a), info);
        // A default line is enough, since DrawDimensionArrow uses the curve only to generate the
        // tail, and does so here only in mode 2.
        CATPMIG_DimensionConverterHelper::DimensionLine line;
        DrawDimensionArrow(line, f.symbol2, f.point1, Dir(back), info, f.arrowMode == 2);
    } else {
        CATPMIG_ConverterHelper::AddDimensionSymbol(container, f.symbol1, f.point2, Dir(Norm({-d.x, -d.y})), info);
    }
}

void CATPMIG_DimensionConverter::ShiftValuePointToIgnoreText(ModelData_Point2d& point,
                                                             BasePMIG_Position position) const
{
    // The shift is a difference between box edges, so it is left out when any of the three boxes
    // is infinite.
    if (valueBox.IsInfinite() || beforeTextBox.IsInfinite() || afterTextBox.IsInfinite()) {
        return;
    }
    // With BasePMIG_LeftMiddle, a text before the value that starts at -12 and a value that starts
    // at 0 give a shift of -12. The whole text moves left by that much, and the value itself
    // begins at the requested point.
    const double shift = position == BasePMIG_LeftMiddle ? beforeTextBox.XMin() - valueBox.XMin()
                                                         : valueBox.XMax() - afterTextBox.XMax();
    point = ModelData_Point2d(point.X() + shift, point.Y());
}

void CATPMIG_DimensionConverter::DrawDimensionArrow(const Curve& curve, std::int32_t symbol,
                                                    const ModelData_Point2d& point,
                                                    const ModelData_Direction2d& direction,
                                                    const CATPMIG_DisplayInfo& info, bool extend)
{
    CATPMIG_ConverterHelper::AddDimensionSymbol(container, symbol, point, direction, info);
    // The tail runs from the point against the symbol's direction, with a length scaled by the
    // display ratio. Symbol code 8 is drawn without one.
    if (extend && symbol != 8) {
        const V2 back = Norm({-direction.X(), -direction.Y()});
        container.AddCurveSegment(curve.GenerateCurveSegment(
            point, Dir(back), info.DisplayRatio() * info.GetDimensionParameters().reversedExtension));
    }
}

void CATPMIG_DimensionConverter::DrawCentralLineWithIntersection(const ModelData_Box2d& textBox,
                                                                 const CATPMIG_DisplayInfo& info)
{
    if (textBox.IsInfinite()) {
        container.AddCurveSegment(dimensionCurve->segment);
        return;
    }
    // The box is widened by half the gap on every side, so that the line stops clear of the text.
    const double grow = TextGap(info) / 2.0;
    const ModelData_Box2d box(ModelData_Point2d(textBox.XMin() - grow, textBox.YMin() - grow),
                              ModelData_Point2d(textBox.XMax() + grow, textBox.YMax() + grow));
    const Intersector::CurveSegment& segment = dimensionCurve->segment;
    const std::vector<double> cuts = Intersector::IntersectCurveAndBox(segment, box);
    if (cuts.size() != 2) {
        return;
    }
    // The curve is drawn in two pieces, from its start to the first cut and from the second cut to
    // its end, which leaves the text free. This relies on the cuts being in ascending order.
    // MakeBariParam brings the segment's own end parameters into the form the cuts are used in.
    container.AddCurveSegment(
        Intersector::Retrimmed(segment, Intersector::MakeBariParam(segment, segment.first), cuts[0]));
    container.AddCurveSegment(
        Intersector::Retrimmed(segment, cuts[1], Intersector::MakeBariParam(segment, segment.last)));
}

ModelData_Point2d CATPMIG_DimensionConverter::DrawExtensionToText(const ModelData_Direction2d& direction,
                                                                  const ModelData_Box2d& textBox,
                                                                  const CATPMIG_DisplayInfo& info)
{
    BasePMIG_Position position = BasePMIG_Center;
    // Compares two anchor points on the text box by their distance from the first dimension point;
    // a tie goes to the first candidate.
    const auto nearer = [&](BasePMIG_Position a, BasePMIG_Position b) {
        const double da = Distance(BasePMIG_PositionHelper::Apply(textBox, a), f.point1);
        const double db = Distance(BasePMIG_PositionHelper::Apply(textBox, b), f.point1);
        return da <= db ? a : b;
    };
    // A horizontal direction considers only the left and right sides of the text, a vertical one
    // only top and bottom. A slanted direction keeps the centre, and the switch below then applies
    // no gap.
    if (1.0 - std::fabs(direction.X()) <= 1e-7) {
        position = nearer(BasePMIG_RightMiddle, BasePMIG_LeftMiddle);
    } else if (1.0 - std::fabs(direction.Y()) <= 1e-7) {
        position = nearer(BasePMIG_BottomMiddle, BasePMIG_TopMiddle);
    }
    ModelData_Point2d point = BasePMIG_PositionHelper::Apply(textBox, position);
    const double gap = TextGap(info) * info.DisplayRatio();
    // The gap pushes the end point outwards from the chosen side: a left side at x = 30 with a gap
    // of 2 gives 28, and a right side at 50 gives 52.
    switch (position) {
    case BasePMIG_TopMiddle:
        point = ModelData_Point2d(point.X(), point.Y() + gap);
        break;
    case BasePMIG_BottomMiddle:
        point = ModelData_Point2d(point.X(), point.Y() - gap);
        break;
    case BasePMIG_LeftMiddle:
        point = ModelData_Point2d(point.X() - gap, point.Y());
        break;
    case BasePMIG_RightMiddle:
        point = ModelData_Point2d(point.X() + gap, point.Y());
        break;
    default:
        break;
    }
    container.AddLine(f.point2, point);
    return point;
}

} // namespace ferrox::internal
