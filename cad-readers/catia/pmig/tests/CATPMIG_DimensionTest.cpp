// Dimensions: what each kind and layout draws, the value's numbers, the end
// symbols' reversal, and dimensions that span nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <limits>
#include <numbers>

#include "base/CATBase_Warnings.h"
#include "pmig/CATPMIG_DimensionConverter.h"

namespace ferrox::internal {
namespace {

using Element = ModelData_PMIGraphicalElement;

struct DimensionSetup
{
    DimensionSetup() : storage(Storage()), context(storage, table)
    {
        view.DisplayRatio = 1.5;
        view.XDirection = {1.0, 0.0, 0.0};
    }
    // The standard "ISO": filled arrows 3.5 long with a 30 degree opening,
    // the dimension gaps, the reversal limit and extension, the linear and
    // diameter leader lengths and the default offset.
    static CATRM_PMIStorage Storage()
    {
        CATRM_PMIStorage storage;
        boost::property_tree::ptree standard;
        standard.put("DressUp.Symbols.FilledArrow.Length", "3.5");
        standard.put("DressUp.Symbols.FilledArrow.Angle", "30");
        standard.put("Dimension.DIMLTextGap", "0.5");
        standard.put("Dimension.DIMLFrameGap", "1");
        standard.put("Dimension.SYMBReverseLimit", "4");
        standard.put(std::string("Dimension.") + CATPMIG_StandardProvider::ReversedExtensionKey, "2");
        standard.put(std::string("Style.") + CATPMIG_StandardProvider::LinearDimensionKey +
                         ".Default.DimensionLine.LeaderLength",
                     "8");
        standard.put("Style.DiameterDimension.Default.DimensionLine.LeaderLength", "6");
        standard.put("Style.DimensionsSystem.Default.OffsetLinear", "5");
        standard.put("Style.DimensionsSystem.Default.OffsetRadial", "3");
        storage.standards["ISO"] = standard;
        storage.activeStandard = "ISO";
        return storage;
    }
    // A horizontal linear dimension from (0, 0) to (100, 0), its extension
    // lines from (0, -20) and (100, -20), filled arrows at both ends.
    static CATPMISchema_Dimension Linear()
    {
        CATPMISchema_Dimension d;
        d.InstKind = 0;
        d.MathBlockB = {0.0, 0.0, 100.0, 0.0};
        d.MathBlockA = {0.0, -20.0, 100.0, -20.0};
        d.MathValue12 = 100.0;
        d.MainValue0 = 3.5;
        d.MainValue1 = 0.1;
        d.MainFormat = 1;
        d.LineInt0 = 3;
        d.LineInt1 = 3;
        d.ExtensionValue3 = 1.0;
        d.ExtensionValue4 = 1.0;
        d.ExtensionValue5 = 2.0;
        d.ExtensionValue6 = 2.0;
        d.MainText5 = std::make_shared<std::string>("<DIAMETER>");
        d.TolInt2 = 1;
        d.TolValue0 = 0.1;
        d.TolValue1 = -0.1;
        return d;
    }
    ModelData_PMIData Convert(const CATPMISchema_Dimension& d)
    {
        return CATPMIG_DimensionConverter().Convert(d, view, context);
    }

    CATRM_PMIStorage storage;
    ModelData_PMITable table = ModelData_PMITable::Create();
    CATPMIG_Context context;
    CATPMISchema_View view;
};

struct Counts
{
    int polylines = 0, triangles = 0, texts = 0, symbols = 0, arcs = 0;
};

Counts Count(const ModelData_PMIData& data)
{
    Counts c;
    for (const auto& component : data.GraphicalElement().Components()) {
        c.polylines += std::holds_alternative<Element::Polyline>(component);
        c.triangles += std::holds_alternative<Element::Triangle>(component);
        c.texts += std::holds_alternative<Element::Text>(component);
        c.symbols += std::holds_alternative<Element::Symbol>(component);
        c.arcs += std::holds_alternative<Element::Arc>(component);
    }
    return c;
}

// The drawn components of one kind.
template <class T>
std::vector<T> All(const ModelData_PMIData& data)
{
    std::vector<T> found;
    for (const auto& component : data.GraphicalElement().Components()) {
        if (const auto* one = std::get_if<T>(&component)) {
            found.push_back(*one);
        }
    }
    return found;
}

bool HasLine(const ModelData_PMIData& data, double x0, double y0, double x1, double y1)
{
    for (const auto& line : All<Element::Polyline>(data)) {
        if (line.points.size() == 2 && std::fabs(line.points[0].X() - x0) < 1e-9 &&
            std::fabs(line.points[0].Y() - y0) < 1e-9 && std::fabs(line.points[1].X() - x1) < 1e-9 &&
            std::fabs(line.points[1].Y() - y1) < 1e-9) {
            return true;
        }
    }
    return false;
}

TEST(CATPMIG_DimensionConverter, NumbersOfTheValue)
{
    const std::pair<double, int> decimals[] = {{1.0, 0}, {0.1, 1}, {0.01, 2}, {0.001, 3}, {0.0001, 4},
                                               {0.05, 2}, {0.1 + 2e-7, 2}, {0.1 + 5e-8, 1}};
    for (const auto& [precision, expected] : decimals) {
        EXPECT_EQ(CATPMIG_DimensionConverter::Decimals(precision), expected) << precision;
    }
    const struct
    {
        int kind;
        double upper, lower;
        int mode;
    } modes[] = {{0, 0.1, -0.1, 1}, {1, 0.1, -0.1, 4}, {1, 0.2, -0.1, 5}, {12, 0.1, 0.1, 4},
                 {6, 0.1, -0.1, 2}, {23, 0.1, -0.1, 3}, {3, 0.1, -0.1, 0}, {-1, 0.1, -0.1, 0}};
    for (const auto& m : modes) {
        EXPECT_EQ(CATPMIG_DimensionConverter::ToleranceMode(m.kind, m.upper, m.lower), m.mode) << m.kind;
    }
}

TEST(CATPMIG_DimensionConverter, WhatEachKindAndLayoutDraws)
{
    DimensionSetup s;
    // The linear dimension: two extension lines, the dimension line cut
    // around the value, two filled arrow heads 3.5 x 1.5 long, the value
    // "100.0" after the diameter symbol, with its tolerance.
    const ModelData_PMIData linear = s.Convert(DimensionSetup::Linear());
    ASSERT_FALSE(linear.IsEmpty());
    EXPECT_EQ(linear.Type(), ModelData_PMIT_Dimension);
    const Counts c = Count(linear);
    EXPECT_EQ(c.triangles, 2);
    EXPECT_EQ(c.polylines, 4);
    bool value = false;
    bool diameter = false;
    for (const auto& component : linear.GraphicalElement().Components()) {
        if (const auto* text = std::get_if<Element::Text>(&component)) {
            value = value || text->text == Base_UTF16String("100.0");
        } else if (const auto* symbol = std::get_if<Element::Symbol>(&component)) {
            diameter = diameter || symbol->code == ModelData_PMISymbolComponentImpl::Diameter;
        } else if (const auto* head = std::get_if<Element::Triangle>(&component)) {
            const double length = head->corners[0].Point().Distance(head->corners[1].Point());
            EXPECT_NEAR(length, 5.25, 1e-9);
        }
    }
    // The extension lines: from E + 1 x 1.5 up to P + 2 x 1.5 up.
    EXPECT_TRUE(HasLine(linear, 0.0, -18.5, 0.0, 3.0));
    EXPECT_TRUE(HasLine(linear, 100.0, -18.5, 100.0, 3.0));
    EXPECT_TRUE(value);
    EXPECT_TRUE(diameter);

    const struct
    {
        const char* what;
        void (*change)(CATPMISchema_Dimension&);
        bool empty;
        int polylines;
    } cases[] = {
        {"kind 3 draws nothing", [](CATPMISchema_Dimension& d) { d.InstKind = 3; }, true, 0},
        {"kind 27 draws nothing", [](CATPMISchema_Dimension& d) { d.InstKind = 27; }, true, 0},
        {"layout 2: extension lines only", [](CATPMISchema_Dimension& d) { d.LineInt2 = 2; }, false, 2},
        {"an angle between parallel extension lines: extension lines only",
         [](CATPMISchema_Dimension& d) { d.InstKind = 4; }, false, 2},
        {"an angle with P1 at the vertex: extension lines only",
         [](CATPMISchema_Dimension& d) {
             d.InstKind = 4;
             d.MathBlockA = {0.0, -20.0, 50.0, 0.0}; // the lines meet at P1 = (0, 0)
         },
         false, 2},
        // OpenCASCADE takes no direction whose squared coordinates underflow,
        // although its length is above zero.
        {"an angle with an extension line too short for a direction: extension lines only",
         [](CATPMISchema_Dimension& d) {
             d.InstKind = 4;
             d.MathBlockA = {-1e-170, 0.0, 100.0, -20.0};
         },
         false, 2},
    };
    for (const auto& k : cases) {
        CATPMISchema_Dimension d = DimensionSetup::Linear();
        k.change(d);
        const ModelData_PMIData data = s.Convert(d);
        EXPECT_EQ(data.IsEmpty(), k.empty) << k.what;
        if (!k.empty) {
            const Counts counts = Count(data);
            EXPECT_EQ(counts.polylines, k.polylines) << k.what;
            EXPECT_EQ(counts.triangles + counts.texts + counts.symbols + counts.arcs, 0) << k.what;
        }
    }

    // An angle of 90 degrees about (0, 0): the arc from (100, 0) to (0, 100).
    CATPMISchema_Dimension angle = DimensionSetup::Linear();
    angle.InstKind = 4;
    angle.MathBlockB = {100.0, 0.0, 0.0, 100.0};
    angle.MathBlockA = {120.0, 0.0, 0.0, 120.0};
    angle.MathValue12 = std::numbers::pi / 2.0;
    angle.MainFormat = 6;
    const ModelData_PMIData arc = s.Convert(angle);
    ASSERT_FALSE(arc.IsEmpty());
    EXPECT_GE(Count(arc).arcs, 1);

    // A diameter across (kind 9, full line) has two end symbols; kind 5 one.
    for (const auto& [kind, heads] : {std::pair<int, int>{9, 2}, {5, 1}}) {
        CATPMISchema_Dimension diameter = DimensionSetup::Linear();
        diameter.InstKind = kind;
        diameter.InstFlag1 = true;
        diameter.MathBlockB = {-10.0, 0.0, 10.0, 0.0};
        EXPECT_EQ(Count(s.Convert(diameter)).triangles, heads) << kind;
    }
}

TEST(CATPMIG_DimensionConverter, ShortDimensionsReverseTheirSymbols)
{
    // The threshold at ratio 1.5: 1.5 x 4 + 1.5 x 6.4292.
    const double threshold = 1.5 * 4.0 + 1.5 * 6.4292;
    for (const auto& [length, reversed] : {std::pair<double, bool>{threshold - 1e-9, true}, {threshold, false}}) {
        DimensionSetup s;
        CATPMISchema_Dimension d = DimensionSetup::Linear();
        d.MathBlockB = {0.0, 0.0, length, 0.0};
        d.MathBlockA = {0.0, -20.0, length, -20.0};
        const ModelData_PMIData data = s.Convert(d);
        // The head at P1 points left (outside) when reversed: its wings lie
        // at x < 0.
        for (const auto& component : data.GraphicalElement().Components()) {
            if (const auto* head = std::get_if<Element::Triangle>(&component); head && head->corners[1].X() == 0.0) {
                EXPECT_EQ(head->corners[0].X() < 0.0, reversed) << length;
            }
        }
    }
}

TEST(CATPMIG_DimensionConverter, AnAngleUnitConvertsOnlyTheValue)
{
    DimensionSetup s;
    const struct
    {
        std::int32_t unitCode;
        double value, tolerance;
        const char16_t* shown;
        const char16_t* shownTolerance;
    } cases[] = {
        // Degrees of a value stored in radians; the tolerance as stored.
        {6, std::numbers::pi / 2.0, 0.1, u"90.0\u00B0", u"\u00B10.1\u00B0"},
        // Inches: value and tolerance converted.
        {4, 254.0, 2.54, u"10.0", u"\u00B10.1"},
    };
    for (const auto& c : cases) {
        CATPMISchema_Dimension d = DimensionSetup::Linear();
        if (c.unitCode == 6) {
            d.InstKind = 4;
            d.MathBlockB = {10.0, 0.0, 0.0, 10.0};
            d.MathBlockA = {20.0, 0.0, 0.0, 20.0};
        }
        d.MainText5.reset();
        d.MainFormat = c.unitCode;
        d.MathValue12 = c.value;
        d.TolValue0 = c.tolerance;
        d.TolValue1 = -c.tolerance;
        std::vector<Base_UTF16String> shown;
        for (const auto& text : All<Element::Text>(s.Convert(d))) {
            shown.push_back(text.text);
        }
        EXPECT_NE(std::find(shown.begin(), shown.end(), Base_UTF16String(c.shown)), shown.end()) << c.unitCode;
        EXPECT_NE(std::find(shown.begin(), shown.end(), Base_UTF16String(c.shownTolerance)), shown.end())
            << c.unitCode;
    }
}

TEST(CATPMIG_DimensionConverter, WhereTheValueMeetsTheDimensionLine)
{
    // Placement 2 with the value 2.5 beyond P2 (the margin, not scaled by the
    // ratio) still cuts the line around the value; at 2.6 the value is
    // outside, and the whole line is drawn with an extension to the value.
    for (const auto& [beyond, wholeLine] : {std::pair<double, bool>{2.5, false}, {2.6, true}}) {
        DimensionSetup s;
        CATPMISchema_Dimension d = DimensionSetup::Linear();
        d.StyleInt3 = 2;
        d.ValueInst1 = -(50.0 + beyond); // along P1 - P2, from the middle
        EXPECT_EQ(HasLine(s.Convert(d), 0.0, 0.0, 100.0, 0.0), wholeLine) << beyond;
    }

    // The two-part layout: an offset of exactly 0 takes the standard's 5,
    // scaled by the ratio; 1e-12 is taken as it is.
    double x[2];
    for (int i = 0; i < 2; ++i) {
        DimensionSetup s;
        CATPMISchema_Dimension d = DimensionSetup::Linear();
        d.LineInt2 = 1;
        d.LineValue3 = 10.0;
        d.ValueInst1 = i == 0 ? 0.0 : 1e-12;
        x[i] = std::numeric_limits<double>::quiet_NaN();
        for (const auto& text : All<Element::Text>(s.Convert(d))) {
            if (text.text == Base_UTF16String("100.0")) {
                x[i] = text.position.X();
            }
        }
    }
    EXPECT_NEAR(x[0] - x[1], 5.0 * 1.5, 1e-9);
}

TEST(CATPMIG_DimensionConverter, TheLineContinuesBehindReversedSymbols)
{
    // Both symbols reversed, the value in the middle: the line continues
    // r x 2 = 3 behind the first symbol only, and not behind symbol 8.
    for (const auto& [symbol, extended] : {std::pair<std::int32_t, bool>{3, true}, {8, false}}) {
        DimensionSetup s;
        CATPMISchema_Dimension d = DimensionSetup::Linear();
        d.LineInt3 = 2;
        d.LineInt0 = symbol;
        const ModelData_PMIData data = s.Convert(d);
        EXPECT_EQ(HasLine(data, 0.0, 0.0, -3.0, 0.0), extended) << symbol;
        EXPECT_FALSE(HasLine(data, 100.0, 0.0, 103.0, 0.0)) << symbol;
    }

    // A hidden angular value: both ends continue, each counter-clockwise
    // from its symbol's point by 3 / 10 radians of the radius 10 arc.
    DimensionSetup s;
    CATPMISchema_Dimension d = DimensionSetup::Linear();
    d.InstKind = 4;
    d.MathBlockB = {10.0, 0.0, 0.0, 10.0};
    d.MathBlockA = {20.0, 0.0, 0.0, 20.0};
    d.LineInt3 = 2;
    d.StateFlag = false;
    std::vector<Element::Arc> arcs;
    const ModelData_PMIData angular = s.Convert(d);
    for (const auto& component : angular.GraphicalElement().Components()) {
        if (const auto* arc = std::get_if<Element::Arc>(&component); arc && !arc->filled) {
            arcs.push_back(*arc);
        }
    }
    int continued = 0;
    for (const auto& arc : arcs) {
        EXPECT_NEAR(arc.radius, 10.0, 1e-9);
        const double startX = arc.centre.X() + arc.radius * std::cos(arc.startAngle);
        const double startY = arc.centre.Y() + arc.radius * std::sin(arc.startAngle);
        if (std::fabs(arc.endAngle - arc.startAngle - 0.3) < 1e-9) {
            ++continued;
            EXPECT_TRUE((std::hypot(startX - 10.0, startY) < 1e-9) || (std::hypot(startX, startY - 10.0) < 1e-9))
                << startX << " " << startY;
        }
    }
    EXPECT_EQ(continued, 2);
}

double TextX(const ModelData_PMIData& data, const char* text)
{
    for (const auto& t : All<Element::Text>(data)) {
        if (t.text == Base_UTF16String(text)) {
            return t.position.X();
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

TEST(CATPMIG_DimensionConverter, SideTextsFrameAndLeaders)
{
    DimensionSetup s;
    // The texts before and after the value sit left and right of it; the
    // frame adds one outline.
    CATPMISchema_Dimension sides = DimensionSetup::Linear();
    sides.MainText1 = std::make_shared<std::string>("L");
    sides.MainText2 = std::make_shared<std::string>("R");
    const ModelData_PMIData plain = s.Convert(sides);
    EXPECT_LT(TextX(plain, "L"), TextX(plain, "100.0"));
    EXPECT_GT(TextX(plain, "R"), TextX(plain, "100.0"));
    sides.ValueStyle3 = 5;
    EXPECT_EQ(All<Element::Polyline>(s.Convert(sides)).size(), All<Element::Polyline>(plain).size() + 1);

    // The leader layout: from the line's middle, turned 45 degrees away from
    // the extension lines, 10 x 1.5 long.
    CATPMISchema_Dimension leader = DimensionSetup::Linear();
    leader.LineInt2 = 3;
    leader.LineValue5 = 45.0;
    leader.LineValue6 = 10.0;
    const double k = 15.0 / std::sqrt(2.0);
    bool found = false;
    for (const auto& line : All<Element::Polyline>(s.Convert(leader))) {
        found = found || (line.points.size() == 2 && line.points[0].Point().Distance(gp_Pnt(50.0, 0.0, 0.0)) < 1e-9 &&
                          line.points[1].Point().Distance(gp_Pnt(50.0 - k, k, 0.0)) < 1e-9);
    }
    EXPECT_TRUE(found);

    // A diameter without offset puts its value the standard's 6 (not scaled)
    // beyond its knee; an offset of 0.001 is scaled by the ratio.
    double x[2];
    for (int i = 0; i < 2; ++i) {
        CATPMISchema_Dimension diameter = DimensionSetup::Linear();
        diameter.InstKind = 9;
        diameter.MainText5.reset();
        diameter.MathBlockB = {-10.0, 0.0, 10.0, 0.0};
        diameter.ValueInst1 = i == 0 ? 0.0 : 0.001;
        x[i] = TextX(s.Convert(diameter), "100.0");
    }
    EXPECT_NEAR(x[0] - x[1], 6.0 - 0.001 * 1.5, 1e-9);
}

TEST(CATPMIG_DimensionConverter, ValuesThatAreNotFiniteGiveNothing)
{
    DimensionSetup s;
    CATPMISchema_Dimension d = DimensionSetup::Linear();
    d.MathBlockB[2] = std::numeric_limits<double>::quiet_NaN();
    CATBase_WarningCollector warnings;
    EXPECT_TRUE(s.Convert(d).IsEmpty());
    EXPECT_EQ(warnings.Warnings().size(), 1u);
}

} // namespace
} // namespace ferrox::internal
