// Leaders of texts and datums: where they leave the annotation, their tails
// and restrictions.
#include <gtest/gtest.h>

#include <cmath>

#include "pmig/CATPMIG_LeaderGen.h"

namespace ferrox::internal {
namespace {

using Container = BasePMIG_GraphicsContainer;

// In these tests the vertical space selects the layout: "0" gives the ANSI one, "0.5" the one with
// an underline.
CATPMIG_StandardProvider Standard(const char* gap, const char* space)
{
    boost::property_tree::ptree tree;
    tree.put("DressUp.Symbols.Cross.Length", "1");
    tree.put("Annotation.Text.LeaderGap", gap);
    tree.put("Annotation.Text.LeaderVertSpace", space);
    return CATPMIG_StandardProvider(tree);
}

// Keeps polylines of exactly two points, in drawing order and with their own direction, because
// the tests tell an underline, a tail and a leader line apart by index and by which end comes
// first.
std::vector<std::pair<ModelData_Point2d, ModelData_Point2d>> Lines(const Container& container)
{
    std::vector<std::pair<ModelData_Point2d, ModelData_Point2d>> lines;
    for (const auto& component : container.Components()) {
        if (const auto* line = std::get_if<Container::Polyline>(&component); line && line->points.size() == 2) {
            lines.emplace_back(line->points[0], line->points[1]);
        }
    }
    return lines;
}

void ExpectPoint(const ModelData_Point2d& p, double x, double y, const char* what)
{
    EXPECT_NEAR(p.X(), x, 1e-12) << what;
    EXPECT_NEAR(p.Y(), y, 1e-12) << what;
}

TEST(CATPMIG_TextLeaderGen, AttachmentByAnchorAndStandard)
{
    const CATPMIG_StandardProvider iso = Standard("1.5", "0.5");
    const CATPMIG_StandardProvider ansi = Standard("1.5", "0");
    // The box is 10 wide, so its middle is at x = 5. The end points below all have y = 2, half the
    // height, which leaves x as the deciding coordinate.
    const ModelData_Box2d box(ModelData_Point2d(0.0, 0.0), ModelData_Point2d(10.0, 4.0));
    const struct
    {
        // Anchors 1 and 2 fix the side wherever the end point lies: anchor 2 stays on the right
        // even for x = -20. Anchor 0 takes the side nearer to the end point, and the tie at 5.0
        // goes to the left. The last two anchors show that a value outside 0 to 2 can mean the
        // centre.
        const char* what;
        const CATPMIG_StandardProvider& standard;
        int anchor;
        double endX;
        BasePMIG_Position position;
    } cases[] = {
        {"anchor 1, ANSI", ansi, 1, 20.0, BasePMIG_LeftMiddle},
        {"anchor 2, ANSI", ansi, 2, -20.0, BasePMIG_RightMiddle},
        {"anchor 2, not ANSI: the bottom corner", iso, 2, 20.0, BasePMIG_BottomRight},
        {"anchor 1, not ANSI", iso, 1, 20.0, BasePMIG_BottomLeft},
        {"anchor 3: the centre", ansi, 3, 20.0, BasePMIG_Center},
        {"anchor -4: the centre", ansi, -4, 20.0, BasePMIG_Center},
        {"anchor 0, halfway: the left side", ansi, 0, 5.0, BasePMIG_LeftMiddle},
        {"anchor 0, nearer the right", ansi, 0, 5.1, BasePMIG_RightMiddle},
    };
    for (const auto& c : cases) {
        CATPMISchema_Leader leader;
        leader.AnchorPoint = c.anchor;
        leader.PointX = c.endX;
        leader.PointY = 2.0;
        const CATPMIG_TextLeaderGen generator(box, CATPMIG_DisplayInfo(c.standard, 2.0, 1.0), leader);
        EXPECT_EQ(generator.AttachmentPosition(), c.position) << c.what;
    }
}

TEST(CATPMIG_TextLeaderGen, UnderlineTailAndLine)
{
    // Not ANSI, anchor 2: the underline v + 1 below the bottom-right corner,
    // the tail to the right of the corner, then the line to the end point.
    const CATPMIG_StandardProvider iso = Standard("1.5", "0.5");
    const ModelData_Box2d box(ModelData_Point2d(0.0, 0.0), ModelData_Point2d(10.0, 4.0));
    CATPMISchema_Leader leader;
    leader.AnchorPoint = 2;
    // Type 0 draws no end symbol, so the line reaches the end point untrimmed and adds no further
    // lines to the count.
    leader.SymbolType = 0;
    leader.PointX = 30.0;
    leader.PointY = -10.0;
    CATPMIG_TextLeaderGen generator(box, CATPMIG_DisplayInfo(iso, 2.0, 1.0), leader);
    // The tail length has to be set before FinalizeLeader, which draws the tail. The underline
    // lies at 0 - (0.5 + 1) = -1.5. The tail climbs from there to the box's bottom edge while
    // going 4 to the right, to (14, 0), and the leader line meets it at that point.
    generator.rightTailLength = 4.0;
    CATPMIG_GraphicsContainer container;
    generator.FinalizeLeader(container);
    const auto lines = Lines(container);
    ASSERT_EQ(lines.size(), 3u);
    ExpectPoint(lines[0].first, 10.0, -1.5, "underline start");
    ExpectPoint(lines[0].second, 20.0, -1.5, "underline end");
    ExpectPoint(lines[1].first, 10.0, -1.5, "tail start");
    ExpectPoint(lines[1].second, 14.0, 0.0, "tail end");
    ExpectPoint(lines[2].first, 30.0, -10.0, "line start");
    ExpectPoint(lines[2].second, 14.0, 0.0, "line end");

    // ANSI: no underline; the line starts the leader gap away from the side.
    const CATPMIG_StandardProvider ansi = Standard("1.5", "0");
    leader.AnchorPoint = 2;
    leader.PointX = 30.0;
    leader.PointY = 2.0;
    // This generator gets no tail length, and the symbol type is still 0 from above, so a single
    // line is expected.
    CATPMIG_TextLeaderGen gapped(box, CATPMIG_DisplayInfo(ansi, 2.0, 1.0), leader);
    CATPMIG_GraphicsContainer ansiContainer;
    gapped.FinalizeLeader(ansiContainer);
    const auto ansiLines = Lines(ansiContainer);
    ASSERT_EQ(ansiLines.size(), 1u);
    ExpectPoint(ansiLines[0].second, 10.0, 2.0, "no tail: from the side itself");
}

TEST(CATPMIG_DatumLeaderGen, RestrictionsAndTrims)
{
    const CATPMIG_StandardProvider standard = Standard("0", "0");
    const CATPMIG_DisplayInfo info(standard, 2.0, 1.0);
    // The box is centred on the origin and the end point lies on the x axis, so distances from the
    // centre can be read directly as x.
    const ModelData_Box2d box(ModelData_Point2d(-3.0, -3.0), ModelData_Point2d(3.0, 3.0));
    CATPMISchema_Leader leader;
    leader.SymbolType = 0; // no symbol: the line runs to the end point
    leader.PointX = 10.0;
    leader.PointY = 0.0;
    CATPMIG_DatumFeatureLeaderGen feature(box, info, leader);
    // Two restrictions at one position: the larger stays.
    feature.AddRestriction(CATPMIG_LeaderGen::AtStart, 3.0);
    // The smaller value comes second on purpose: if the last one won, the line would stop at x =
    // 1, and if they added up, at x = 4. The expected 3 fits the larger one alone.
    feature.AddRestriction(CATPMIG_LeaderGen::AtStart, 1.0);
    CATPMIG_GraphicsContainer container;
    feature.FinalizeLeader(container);
    const auto lines = Lines(container);
    ASSERT_EQ(lines.size(), 1u);
    ExpectPoint(lines[0].first, 10.0, 0.0, "the end point");
    ExpectPoint(lines[0].second, 3.0, 0.0, "3 from the centre");

    // A leader end symbol with a trim shortens the line; an infinite box
    // draws nothing.
    boost::property_tree::ptree tree;
    tree.put("DressUp.Symbols.Circle.Diameter", "2");
    const CATPMIG_StandardProvider circles(tree);
    // The circle's diameter of 2 gives a radius of 1, so the line starts at 10 - 1 = 9. Only the
    // end at the symbol is shortened this way.
    leader.SymbolType = 19; // a circle, trim 1
    CATPMIG_DatumTargetLeaderGen target(box, CATPMIG_DisplayInfo(circles, 2.0, 1.0), leader);
    CATPMIG_GraphicsContainer trimmed;
    target.FinalizeLeader(trimmed);
    ExpectPoint(Lines(trimmed).at(0).first, 9.0, 0.0, "trimmed by the circle's radius");
    // The leader still has its end point and symbol type 19, yet with a default-constructed box
    // neither line nor symbol may be drawn.
    CATPMIG_DatumTargetLeaderGen nowhere(ModelData_Box2d(), info, leader);
    CATPMIG_GraphicsContainer none;
    nowhere.FinalizeLeader(none);
    EXPECT_TRUE(none.IsEmpty());
}

} // namespace
} // namespace ferrox::internal
