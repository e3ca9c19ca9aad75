// Feature control frames: which cell goes to which row, the side texts, and
// tolerance leaders with their anchors, tails and obstacles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "pmig/CATPMIG_LeaderGen.h"
#include "pmig/CATPMIG_ToleranceConverter.h"

namespace ferrox::internal {
namespace {

using Container = BasePMIG_GraphicsContainer;

// Builds a string of a single run. Without a symbol name the run is plain text; with one, as in
// the "2" with DIAMETER below, the frame is expected to show the symbol and not the text.
CATPMISchema_RTFString Cell(const std::string& text, const std::string& symbol = {})
{
    CATPMISchema_RTFStringContainer run;
    run.Text = text;
    run.SymbolName = symbol;
    run.FontSize = 2.5;
    return CATPMISchema_RTFString({run});
}

// Each row as its cells: "#<code>" for a symbol, the text otherwise.
std::vector<std::vector<std::string>> Rows(const BasePMIG_FrameGen& frames)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : frames.Rows()) {
        std::vector<std::string> cells;
        for (const auto& frame : row) {
            std::string cell;
            for (const auto& piece : frame.texts) {
                // The "#" keeps a symbol apart from text with the same digits: symbol 11 reads
                // "#11", the text 11 reads "11". Pieces of one cell are joined without a
                // separator.
                cell += piece.isSymbol ? "#" + std::to_string(piece.symbol) : piece.text.ToUTF8().String();
            }
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(CATPMIG_ToleranceConverter, CellsGoToTheRowsTheirDigitsName)
{
    using Rows_ = std::vector<std::vector<std::string>>;
    // The first cell goes to row 0 whether or not it has a digit, and a later text cell with a
    // digit opens the next row. In the first case 0.1 and A fill row 0, then 0.05 opens row 1 and
    // takes A and B with it. An empty cell adds nothing to its row, and a digit inside a symbol
    // run opens no row. Row n starts with the symbol of characteristic n, so type 2 shows as #11
    // and type 10 as #32.
    const struct
    {
        const char* what;
        std::vector<std::int32_t> types;
        std::vector<CATPMISchema_RTFString> cells;
        Rows_ rows;
    } cases[] = {
        {"two characteristics",
         {2, 10},
         {Cell("0.1"), Cell("A"), Cell("0.05"), Cell("A"), Cell("B")},
         {{"#11", "0.1", "A"}, {"#32", "0.05", "A", "B"}}},
        {"a first cell without digit", {2}, {Cell("A"), Cell("B")}, {{"#11", "A", "B"}}},
        {"an empty first cell", {2, 10}, {Cell(""), Cell("0.2")}, {{"#11"}, {"#32", "0.2"}}},
        {"a digit inside a symbol run", {10}, {Cell("0.1"), Cell("2", "DIAMETER"), Cell("A")},
         {{"#32", "0.1", "#10", "A"}}},
        // More rows than characteristics: the added rows have no symbol.
        {"datum references with digits", {10}, {Cell("0.1"), Cell("A1"), Cell("B2")},
         {{"#32", "0.1"}, {"A1"}, {"B2"}}},
    };
    for (const auto& c : cases) {
        CATPMISchema_Tolerance tolerance;
        tolerance.ToleranceTypes = c.types;
        tolerance.Strings = c.cells;
        // A new generator for each case keeps rows of one case out of the next. The rows can be
        // read straight after filling; only the box computations further down come after
        // FinalizeFrame.
        BasePMIG_FrameGen frames(BasePMIG_PositionPoint(ModelData_Point2d(0.0, 0.0), BasePMIG_Center), 2.5);
        CATPMIG_ToleranceConverter::FillFrames(tolerance, frames);
        EXPECT_EQ(Rows(frames), c.rows) << c.what;
    }
}

struct Fixture
{
    Fixture() : context(storage, table)
    {
        // The dots in a property tree path separate levels, so these calls build nested nodes such
        // as DressUp, Symbols, ClosedArrow. The style names its arrow by the same ClosedArrow key
        // under which length and angle are stored.
        boost::property_tree::ptree standard;
        standard.put("DressUp.Symbols.ClosedArrow.Length", "3");
        standard.put("DressUp.Symbols.ClosedArrow.Angle", "60");
        standard.put("Style.Tolerance.Default.Leader.Symbol.ArrowEndType", "ClosedArrow");
        storage.standards["ISO"] = standard;
        storage.activeStandard = "ISO";
        // The ratio scales the text height of 2.5 to 3.75. The reference frames in the tests
        // repeat this product, so a new ratio here has to be carried over to them.
        view.DisplayRatio = 1.5;
        view.XDirection = {1.0, 0.0, 0.0};
        tolerance.ToleranceTypes = {2, 10};
        // These cells give two rows: 0.05 alone in the first, then 0.1, A and B in the second,
        // which is therefore the wider one.
        tolerance.Strings = {Cell("0.05"), Cell("0.1"), Cell("A"), Cell("B")};
        tolerance.UpperText = Cell("2X");
        tolerance.AnchorPosition = 5; // centred on the position
    }

    // Members are initialised in the order they are declared, so storage and table must stand
    // before context, whose constructor takes both.
    CATRM_PMIStorage storage;
    ModelData_PMITable table = ModelData_PMITable::Create();
    CATPMIG_Context context;
    CATPMISchema_View view;
    CATPMISchema_Tolerance tolerance;
};

TEST(CATPMIG_ToleranceConverter, SideTextsAndLeaderTail)
{
    Fixture f;
    boost::intrusive_ptr<CATPMISchema_Leader> leader(new CATPMISchema_Leader());
    // Anchors count from 1 with eight to a frame: 12 - 1 = 11 = 1 * 8 + 3, which is the fourth
    // anchor of frame 1.
    leader->AnchorPoint = 12; // top-right of frame 1, the second row
    leader->SymbolType = -1;
    leader->PointX = 60.0;
    leader->PointY = -40.0;
    f.tolerance.Leaders = {leader};
    // The delta is keyed by the leader's anchor number. It is not scaled by the display ratio: the
    // tail is 5.0 long, not 7.5.
    f.tolerance.LeaderDeltas[12] = 5.0;
    const ModelData_PMIData data = CATPMIG_ToleranceConverter::Convert(f.tolerance, f.view, f.context);
    // A hard check, because the code below walks the graphical element of this result.
    ASSERT_FALSE(data.IsEmpty());
    EXPECT_EQ(data.Type(), ModelData_PMIT_GeometricTolerance);

    // A reference frame, filled by the same function at the scaled height and centred on the
    // origin, supplies the expected corners, so no text metrics are written into the test.
    // FinalizeFrame runs before the row boxes are taken, and its drawing in scratch gives the box
    // of the whole frame.
    BasePMIG_FrameGen frames(BasePMIG_PositionPoint(ModelData_Point2d(0.0, 0.0), BasePMIG_Center), 2.5 * 1.5);
    CATPMIG_ToleranceConverter::FillFrames(f.tolerance, frames);
    Container scratch;
    frames.FinalizeFrame(scratch);
    const ModelData_Box2d second = frames.ComputeRowBoxes().at(1);
    const ModelData_Box2d whole = scratch.ComputeBox();

    // "2X" sits above the frame; the tail runs 5.0 (unscaled) right from
    // frame 1's top-right corner and the leader runs on from its end.
    bool above = false;
    bool tail = false;
    bool line = false;
    for (const auto& component : data.GraphicalElement().Components()) {
        if (const auto* text = std::get_if<ModelData_PMIGraphicalElement::Text>(&component)) {
            if (text->text == Base_UTF16String("2X")) {
                above = text->position.Y() > whole.YMax();
            }
        } else if (const auto* polyline = std::get_if<ModelData_PMIGraphicalElement::Polyline>(&component)) {
            // Tail and leader line are both single segments; polylines with another number of
            // points can't match either.
            if (polyline->points.size() != 2) {
                continue;
            }
            const auto& a = polyline->points[0];
            const auto& b = polyline->points[1];
            // Direction matters: the tail is stored from the corner outwards, whereas the leader
            // line is stored from the tip, near x = 60, to the end of the tail.
            if (std::fabs(a.X() - second.XMax()) < 1e-9 && std::fabs(a.Y() - second.YMax()) < 1e-9 &&
                std::fabs(b.X() - (second.XMax() + 5.0)) < 1e-9 && std::fabs(b.Y() - second.YMax()) < 1e-9) {
                tail = true;
            }
            if (std::fabs(b.X() - (second.XMax() + 5.0)) < 1e-9 && std::fabs(b.Y() - second.YMax()) < 1e-9 &&
                a.X() > 55.0) {
                line = true;
            }
        }
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(tail);
    EXPECT_TRUE(line);

    // Without cells nothing is drawn, not even the leaders.
    f.tolerance.Strings.clear();
    // Characteristics, upper text and leader are still set, so the missing cells alone make the
    // result empty.
    EXPECT_TRUE(CATPMIG_ToleranceConverter::Convert(f.tolerance, f.view, f.context).IsEmpty());
}

// The 2-point polylines of an element, as (x0, y0, x1, y1).
std::vector<std::array<double, 4>> Segments(const ModelData_PMIData& data)
{
    // The stored point order is kept, since the checks tell a tail from a leader line by which
    // point comes first.
    std::vector<std::array<double, 4>> segments;
    for (const auto& component : data.GraphicalElement().Components()) {
        const auto* polyline = std::get_if<ModelData_PMIGraphicalElement::Polyline>(&component);
        if (polyline != nullptr && polyline->points.size() == 2) {
            segments.push_back({polyline->points[0].X(), polyline->points[0].Y(), polyline->points[1].X(),
                                polyline->points[1].Y()});
        }
    }
    return segments;
}

bool Near(double x, double y, double ex, double ey)
{
    return std::fabs(x - ex) < 1e-9 && std::fabs(y - ey) < 1e-9;
}

// Eight anchors per frame, a frame being one row of the feature control
// frame: the tail of 5.0 (unscaled) leaves the named row's corner to the
// right, and the leader line runs on from the tail's end. A tail that lies
// on the edge of a wider row below is left out, as every piece on a box
// edge is; the line still ends at the tail's end.
TEST(CATPMIG_ToleranceConverter, TailsLeaveTheRowTheirAnchorNames)
{
    // The row must agree with the anchor: 3 is the third anchor of frame 0, and 11 = 8 + 3 the
    // third of frame 1. In the last case row 0 holds two cells and row 1 four, so the tail from
    // row 0's bottom-right corner runs along the top edge of row 1 and is not drawn.
    const struct
    {
        const char* what;
        std::vector<std::int32_t> types;
        std::vector<CATPMISchema_RTFString> cells;
        int anchor;
        std::size_t row;
        bool tail;
    } cases[] = {
        {"one row, anchor 3", {2}, {Cell("0.05")}, 3, 0, true},
        {"a wider first row, anchor 3", {2, 10}, {Cell("0.05"), Cell("A"), Cell("B"), Cell("0.1")}, 3, 0, true},
        {"the second row, anchor 11", {2, 10}, {Cell("0.05"), Cell("0.1"), Cell("A"), Cell("B")}, 11, 1, true},
        {"a wider second row, anchor 3", {2, 10}, {Cell("0.05"), Cell("0.1"), Cell("A"), Cell("B")}, 3, 0, false},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since a delta left over from an earlier anchor would stay in
        // the map.
        Fixture f;
        f.tolerance.ToleranceTypes = c.types;
        f.tolerance.Strings = c.cells;
        f.tolerance.UpperText = {};
        boost::intrusive_ptr<CATPMISchema_Leader> leader(new CATPMISchema_Leader());
        leader->AnchorPoint = c.anchor;
        leader->SymbolType = -1;
        leader->PointX = 60.0;
        leader->PointY = 40.0;
        f.tolerance.Leaders = {leader};
        f.tolerance.LeaderDeltas[c.anchor] = 5.0;
        const ModelData_PMIData data = CATPMIG_ToleranceConverter::Convert(f.tolerance, f.view, f.context);

        // Must repeat the fixture's ratio of 1.5 and its centred anchor; with other values the
        // corner computed here would miss the drawn one.
        BasePMIG_FrameGen frames(BasePMIG_PositionPoint(ModelData_Point2d(0.0, 0.0), BasePMIG_Center), 2.5 * 1.5);
        CATPMIG_ToleranceConverter::FillFrames(f.tolerance, frames);
        Container scratch;
        frames.FinalizeFrame(scratch);
        const ModelData_Box2d row = frames.ComputeRowBoxes().at(c.row);
        const double x = row.XMax();
        const double y = row.YMin(); // the bottom-right corner
        bool tail = false;
        bool line = false;
        for (const auto& s : Segments(data)) {
            // Both flags latch over all segments, so a false tail at the end means that no segment
            // matched, which is what the last case expects.
            tail = tail || (Near(s[0], s[1], x, y) && Near(s[2], s[3], x + 5.0, y));
            line = line || (Near(s[2], s[3], x + 5.0, y) && s[0] > x + 5.0 && s[1] > y);
        }
        EXPECT_EQ(tail, c.tail) << c.what;
        EXPECT_TRUE(line) << c.what;
    }
}

TEST(CATPMIG_ToleranceLeaderGen, AnchorsAndObstacles)
{
    const CATPMIG_StandardProvider standard;
    const CATPMIG_DisplayInfo info(standard, 2.0, 1.0);
    CATPMISchema_Tolerance tolerance;
    tolerance.ToleranceTypes = {2, 10};
    tolerance.Strings = {Cell("0.05"), Cell("0.1"), Cell("A")};
    BasePMIG_FrameGen frames(BasePMIG_PositionPoint(ModelData_Point2d(0.0, 0.0), BasePMIG_BottomLeft), 2.0);
    CATPMIG_ToleranceConverter::FillFrames(tolerance, frames);
    Container drawn;
    frames.FinalizeFrame(drawn);
    const ModelData_Box2d whole = drawn.ComputeBox();
    const std::vector<ModelData_Box2d> rows = frames.ComputeRowBoxes();
    const std::vector<ModelData_Box2d> none;
    const auto centre = [](const ModelData_Box2d& b) {
        return ModelData_Point2d((b.XMin() + b.XMax()) / 2.0, (b.YMin() + b.YMax()) / 2.0);
    };
    // Anchor 41 gives 40 = 5 * 8 + 0: frame 5 is not there, so the whole box stands in, but the
    // corner is still the top-left one. Negative anchors skip this arithmetic, so -9 ends at the
    // centre just as -1 does.
    const struct
    {
        const char* what;
        int anchor;
        ModelData_Point2d expected;
    } anchors[] = {
        {"anchor 1: frame 0's top-left", 1, ModelData_Point2d(rows.at(0).XMin(), rows.at(0).YMax())},
        {"anchor 9: frame 1's top-left", 9, ModelData_Point2d(rows.at(1).XMin(), rows.at(1).YMax())},
        {"anchor 11: frame 1's bottom-right", 11, ModelData_Point2d(rows.at(1).XMax(), rows.at(1).YMin())},
        {"anchor 41: frame 5 does not exist, the whole box", 41, ModelData_Point2d(whole.XMin(), whole.YMax())},
        {"anchor -1: the whole box's centre", -1, centre(whole)},
        {"anchor -9: the whole box's centre", -9, centre(whole)},
    };
    for (const auto& a : anchors) {
        CATPMISchema_Leader leader;
        leader.AnchorPoint = a.anchor;
        const CATPMIG_ToleranceLeaderGen generator(whole, frames, none, info, leader);
        const ModelData_Point2d& expected = a.expected;
        EXPECT_NEAR(generator.AttachmentPoint().X(), expected.X(), 1e-12) << a.what;
        EXPECT_NEAR(generator.AttachmentPoint().Y(), expected.Y(), 1e-12) << a.what;
    }

    // A leader through an obstacle is drawn only outside it; a piece whose
    // middle lies on the obstacle's edge counts as inside.
    const std::vector<ModelData_Box2d> obstacle = {
        ModelData_Box2d(ModelData_Point2d(10.0, -1.0), ModelData_Point2d(20.0, 1.0))};
    CATPMISchema_Leader leader;
    leader.AnchorPoint = 0; // the nearer side of the whole box
    leader.SymbolType = 0;
    // The leader starts at the right side of this box, x = 0, and runs along y = 0 to x = 30. The
    // obstacle covers x from 10 to 20, which leaves the pieces 0 to 10 and 20 to 30.
    const ModelData_Box2d start(ModelData_Point2d(-2.0, -1.0), ModelData_Point2d(0.0, 1.0));
    leader.PointX = 30.0;
    leader.PointY = 0.0;
    CATPMIG_ToleranceLeaderGen through(start, frames, obstacle, info, leader);
    CATPMIG_GraphicsContainer clipped;
    through.FinalizeLeader(clipped);
    double drawnLength = 0.0;
    for (const auto& component : clipped.Components()) {
        // std::get throws for any other component type, so the test also fails if something
        // besides polylines is drawn.
        const auto& line = std::get<Container::Polyline>(component);
        for (const auto& point : line.points) {
            // Looks at end points only; an unclipped line from 0 to 30 would pass. The total
            // length of 20 and the count of two pieces below rule that out.
            EXPECT_FALSE(point.X() > 10.0 + 1e-9 && point.X() < 20.0 - 1e-9) << point.X();
        }
        // The leader is horizontal, so the difference in x is the full length of a piece,
        // whichever way it runs.
        drawnLength += std::fabs(line.points[1].X() - line.points[0].X());
    }
    EXPECT_NEAR(drawnLength, 20.0, 1e-9);
    EXPECT_EQ(clipped.Components().size(), 2u);
}

} // namespace
} // namespace ferrox::internal
