// End symbols, text layout and the keyword scanner.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_TextHelper.h"

namespace ferrox::internal {
namespace {

using boost::property_tree::ptree;
using S = CATPMIG_StandardProvider;
using Container = BasePMIG_GraphicsContainer;

// Holds just the keys that the symbol cases below look up, with angles in degrees. A case for
// another symbol needs its keys added here first.
S Standard()
{
    ptree tree;
    tree.put("DressUp.Symbols.ClosedArrow.Length", "3");
    tree.put("DressUp.Symbols.ClosedArrow.Angle", "60");
    tree.put("DressUp.Symbols.SymetricArrow.Length", "3");
    tree.put("DressUp.Symbols.SymetricArrow.Angle", "60");
    tree.put("DressUp.Symbols.SimpleArrow.Length", "2");
    tree.put("DressUp.Symbols.SimpleArrow.Angle", "30");
    // The double arrow case takes this length as a spacing. At 0 the leader is not shortened, yet
    // four components are still drawn.
    tree.put("DressUp.Symbols.DoubleArrow.Length", "0");
    tree.put("DressUp.Symbols.DoubleArrow.Angle", "30");
    tree.put("DressUp.Symbols.Circle.Diameter", "2");
    tree.put("DressUp.Symbols.SymetricCircle.Diameter", "2");
    tree.put("DressUp.Symbols.WhiteFilledSquare.Length", "2");
    tree.put("DressUp.Symbols.Triangle.Length", "2");
    return S(tree);
}

std::size_t Count(const Container& container)
{
    return container.Components().size();
}

TEST(CATPMIG_GraphicsContainer, EndSymbolTrims)
{
    const S standard = Standard();
    const CATPMIG_DisplayInfo info(standard, 1.0, 1.0);
    const ModelData_Point2d p(0.0, 0.0);
    const ModelData_Direction2d along(1.0, 0.0);
    // The trim is how much shorter the leader line becomes to make room for the symbol. The closed
    // arrow's length runs along its wing and its angle is the full opening, so 3 at 60 degrees
    // gives 3 x cos 30 = 2.598. The circle gives its radius, 2 / 2 = 1. The square stays parallel
    // to the axes, so the direction matters: 1 to a side, 1.414 to a corner. The triangle gives
    // the height of an equilateral one of side 2, 1.732. The symmetric symbols trim nothing.
    const struct
    {
        const char* what;
        CATPMISchema_Symbol symbol;
        ModelData_Direction2d direction;
        double trim;
        std::size_t components;
    } cases[] = {
        {"closed arrow", ClosedArrow, along, 3.0 * std::cos(M_PI / 6.0), 3},
        {"symmetric arrow", SymetricArrow, along, 0.0, 3},
        {"double arrow of spacing 0", DoubleArrow, along, 0.0, 4},
        {"circle", Circle, along, 1.0, 1},
        {"symmetric circle", SymetricCircle, along, 0.0, 1},
        {"white square along x", WhiteFilledSquare, along, 1.0, 1},
        {"white square at 45 degrees", WhiteFilledSquare, ModelData_Direction2d(1.0, 1.0), std::sqrt(2.0), 1},
        {"triangle", Triangle, along, std::sqrt(3.0), 1},
        {"none", CATPMISchema_Symbol_None, along, 0.0, 0},
        {"not drawn", CATPMISchema_Symbol_NotDrawn, along, 0.0, 0},
        {"unsupported", CATPMISchema_Symbol_Unsupported, along, 0.0, 0},
    };
    for (const auto& c : cases) {
        // AddLeaderEndSymbol draws into the container and returns the trim in the same call, so
        // each case needs its own container for the component count to be right.
        CATPMIG_GraphicsContainer container;
        EXPECT_NEAR(CATPMIG_ConverterHelper::AddLeaderEndSymbol(container, c.symbol, p, c.direction, info), c.trim,
                    1e-12)
            << c.what;
        EXPECT_EQ(Count(container), c.components) << c.what;
    }

    // The triangle's apex lies its height behind the point.
    CATPMIG_GraphicsContainer triangle;
    // Drawn directly, to check where the shape lies and not how much it trims: with side 2 the box
    // spans x from -1.732 to 0, so nothing reaches past the point.
    triangle.AddTriangleSymbol(S::Triangle, p, along, info);
    const ModelData_Box2d box = triangle.ComputeBox();
    EXPECT_NEAR(box.XMin(), -std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(box.XMax(), 0.0, 1e-12);

    // A display ratio of 2 doubles sizes, not the angle.
    const CATPMIG_DisplayInfo doubled(standard, 1.0, 2.0);
    // The ratio is the third constructor argument, the text size the second: the arrow becomes 3 x
    // 2 = 6 and the text 1 x 2 = 2. The circle's parameter is its diameter, 2 x 2 = 4, not its
    // radius.
    EXPECT_DOUBLE_EQ(doubled.GetArrowParameters(S::ClosedArrow).length, 6.0);
    EXPECT_DOUBLE_EQ(doubled.GetArrowParameters(S::ClosedArrow).angle, 60.0);
    EXPECT_DOUBLE_EQ(doubled.GetCircleParameters(S::Circle), 4.0);
    EXPECT_DOUBLE_EQ(doubled.CATIATextSize(), 2.0);
    EXPECT_DOUBLE_EQ(doubled.TextPadding(), doubled.TextSize() / 5.0);
}

// lineEnd closes the line after this run, so the next run starts a new one.
CATPMISchema_RTFStringContainer TextRun(const std::string& text, bool lineEnd = false)
{
    CATPMISchema_RTFStringContainer run;
    run.Text = text;
    run.FontSize = 2.0;
    run.IsParagraphEnd = lineEnd;
    return run;
}

// The base lines of the drawn texts, top to bottom.
std::vector<double> BaseLines(const Container& container)
{
    std::vector<double> lines;
    for (const auto& component : container.Components()) {
        // Frames and symbols are skipped, and a line without text leaves no entry. Nothing is
        // sorted: the order is that of drawing.
        if (const auto* text = std::get_if<Container::Text>(&component)) {
            lines.push_back(text->pen.Y());
        }
    }
    return lines;
}

TEST(CATPMIG_TextHelper, LinesArePitchesApart)
{
    const S standard;
    const CATPMIG_DisplayInfo info(standard, 2.0, 1.0);
    // The pitch between base lines: the text size with one padding above and one below. Taking
    // both from info keeps the expected offsets in step with the padding.
    const double d = 2.0 * info.TextPadding() + info.CATIATextSize();
    const struct
    {
        // A paragraph end on the last run must not change the layout. An empty line draws no text
        // but still takes up a pitch, so C lies 2 pitches below A and two base lines are found,
        // not three.
        const char* what;
        std::vector<CATPMISchema_RTFStringContainer> runs;
        std::vector<double> offsets; // of each line below the first, in pitches
    } cases[] = {
        {"three lines", {TextRun("A", true), TextRun("B", true), TextRun("C")}, {0, 1, 2}},
        {"a break on the last run", {TextRun("A", true), TextRun("B", true), TextRun("C", true)}, {0, 1, 2}},
        {"an empty line between", {TextRun("A", true), TextRun("", true), TextRun("C")}, {0, 2}},
    };
    for (const auto& c : cases) {
        CATPMIG_GraphicsContainer target;
        CATPMIG_TextHelper::RenderRTFString(CATPMISchema_RTFString(c.runs), info, target);
        const std::vector<double> lines = BaseLines(target);
        // This check is fatal because the loop uses one index for both vectors. Y grows upwards,
        // so the first line minus a later one is positive.
        ASSERT_EQ(lines.size(), c.offsets.size()) << c.what;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_NEAR(lines[0] - lines[i], c.offsets[i] * d, 1e-9) << c.what << " line " << i;
        }
    }

    // Right-justified by the first run: every line ends on the widest edge.
    std::vector<CATPMISchema_RTFStringContainer> runs = {TextRun("WIDE TEXT", true), TextRun("I")};
    // The second run keeps its default alignment and must still follow the first.
    runs[0].Alignment = CATPMISchema_RTFTextAlignment::Right;
    CATPMIG_GraphicsContainer right;
    CATPMIG_TextHelper::RenderRTFString(CATPMISchema_RTFString(runs), info, right);
    ASSERT_EQ(right.Components().size(), 2u);
    const auto& wide = std::get<Container::Text>(right.Components()[0]);
    const auto& narrow = std::get<Container::Text>(right.Components()[1]);
    // The pen is at the left end of a text, so pen plus text length is its right edge. Comparing
    // the two edges with each other leaves the absolute position free.
    EXPECT_NEAR(wide.pen.X() + BasePMIG_TextHelper::SimpleTextLength(wide.text, info.TextSize()),
                narrow.pen.X() + BasePMIG_TextHelper::SimpleTextLength(narrow.text, info.TextSize()), 1e-9);

    // A framed run's box reaches p/2 beyond the text box; the next run starts
    // at its right edge.
    std::vector<CATPMISchema_RTFStringContainer> framed = {TextRun("A"), TextRun("B")};
    // With a border on A alone the components are text A, the frame of A, then text B. The indexed
    // std::get calls below rely on this order and throw if another kind stands there.
    framed[0].HasBorder = true;
    CATPMIG_GraphicsContainer boxed;
    CATPMIG_TextHelper::RenderRTFString(CATPMISchema_RTFString(framed), info, boxed);
    const auto& a = std::get<Container::Text>(boxed.Components()[0]);
    const ModelData_Box2d textBox = BasePMIG_TextHelper::ComputeTextBox(a.text, a.pen, info.TextSize());
    const auto& frame = std::get<Container::Polyline>(boxed.Components()[1]);
    ModelData_Box2d frameBox;
    for (const auto& point : frame.points) {
        frameBox.Add(point);
    }
    EXPECT_NEAR(frameBox.YMin(), textBox.YMin() - info.TextPadding() / 2.0, 1e-9);
    EXPECT_NEAR(frameBox.YMax(), textBox.YMax() + info.TextPadding() / 2.0, 1e-9);
    EXPECT_NEAR(std::get<Container::Text>(boxed.Components()[2]).pen.X(), frameBox.XMax(), 1e-9);

    // An empty string gives no line at all, not one empty line. Runs without a paragraph end stay
    // together on one.
    EXPECT_TRUE(CATPMIG_TextHelper::SplitMultilineString(CATPMISchema_RTFString()).empty());
    EXPECT_EQ(CATPMIG_TextHelper::SplitMultilineString(CATPMISchema_RTFString({TextRun("A"), TextRun("B")})).size(), 1u);
}

TEST(CATPMIG_TextHelper, PrefixesAndRuns)
{
    const struct
    {
        // A prefix without a keyword becomes one text element holding all of it. Beside a known
        // keyword plain text is dropped, so <DIAMETER>12 gives the symbol alone. An unknown
        // keyword adds nothing, not even its own text.
        const char* prefix;
        std::vector<int> symbols; // -1: one text element
    } cases[] = {{"", {}},
                 {"12", {-1}},
                 {"<DIAMETER>", {10}},
                 {"<FOO>", {}},
                 {"<DIAMETER>12", {10}},
                 {"<DIAMETER><FOO>", {10}}};
    for (const auto& c : cases) {
        const auto parsed = CATPMIG_TextHelper::ParsePrefix(c.prefix);
        ASSERT_EQ(parsed.size(), c.symbols.size()) << c.prefix;
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            if (c.symbols[i] < 0) {
                EXPECT_FALSE(parsed[i].isSymbol);
                EXPECT_EQ(parsed[i].text, Base_UTF16String(c.prefix));
            } else {
                EXPECT_TRUE(parsed[i].isSymbol) << c.prefix;
                EXPECT_EQ(parsed[i].symbol, c.symbols[i]) << c.prefix;
            }
        }
    }
    // Three runs go in and two come out. The run with a symbol name is kept as symbol 0 although
    // the name is not known, unlike an unknown keyword in a prefix. The run with empty text is
    // left out.
    CATPMISchema_RTFStringContainer symbol;
    symbol.SymbolName = "NOSUCH";
    const auto runs =
        CATPMIG_TextHelper::ConvertToBasePMIParsedText(CATPMISchema_RTFString({symbol, TextRun(""), TextRun("A")}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].isSymbol);
    EXPECT_EQ(runs[0].symbol, 0);
    EXPECT_FALSE(runs[1].isSymbol);
}

// The scanner finds what the pattern finds.
TEST(CATPMIG_TextHelper, KeywordScannerAgreesWithThePattern)
{
    const std::regex pattern("<([a-zA-Z]+)>");
    // A second opening bracket starts the search anew, so <A<B>> gives B. A digit, a line break or
    // a UTF-8 byte ends a keyword without a match. One literal is split in two because a b
    // directly after \xa9 would be read as part of the hex escape.
    const char* inputs[] = {"",        "<>",           "<<A>",      "<A<B>>",      "<A1>",   "<ABC",
                            "A>",      "<A><B>",       "x<DEPTH>y", "<<<>>>",      "<\xc3\xa9>", ("<a\xc3\xa9" "b>"),
                            "<Z>z<z>", "<DIAMETER>12", "12<",       "<A\n>",       "<ab>cd<", "<<ab>>"};
    for (const char* input : inputs) {
        std::vector<std::string> expected;
        // The regex iterators point into this string, so it has to outlive the loop.
        const std::string text(input);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
            expected.push_back((*it)[1].str());
        }
        EXPECT_EQ(CATPMIG_TextHelper::FindKeywords(text), expected) << input;
    }
}

} // namespace
} // namespace ferrox::internal
