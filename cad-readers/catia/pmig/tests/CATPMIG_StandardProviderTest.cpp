// Drafting standards read from small property trees.
#include <gtest/gtest.h>

#include <locale>

#include "base/CATBase_Warnings.h"
#include "pmig/CATPMIG_StandardProvider.h"

namespace ferrox::internal {
namespace {

using boost::property_tree::ptree;
using S = CATPMIG_StandardProvider;

// A tree of "a.b.c" paths ('.' separates keys) with their texts.
ptree Tree(std::initializer_list<std::pair<const char*, const char*>> values)
{
    ptree tree;
    for (const auto& [path, text] : values) {
        // The separator is given explicitly so that "Dimension.DIMLTextGap" becomes a node
        // "DIMLTextGap" under "Dimension". add() creates missing parents and reuses those already
        // there, but appends the last key even when it exists, so a path listed twice would give
        // two entries rather than overwrite the first.
        tree.add(ptree::path_type(path, '.'), std::string(text));
    }
    return tree;
}

// A standard with a gap above zero and a vertical space above zero, which makes it non-ANSI. It
// has no entries for SimpleArrow, FilledCircle or DatumTarget; the checks for absent values depend
// on that, so adding one here changes what they expect.
ptree Iso()
{
    return Tree({{"DressUp.Symbols.FilledArrow.Length", "3.500000"},
                 {"DressUp.Symbols.FilledArrow.Angle", "30.000000"},
                 {"DressUp.Symbols.ClosedArrow.Length", "3.000000"},
                 {"DressUp.Symbols.ClosedArrow.Angle", "60.000000"},
                 {"DressUp.Symbols.Circle.Diameter", "2.000000"},
                 {"DressUp.Symbols.WaveArrow.Diameter", "4.000000"},
                 {"Annotation.Text.LeaderGap", "1.500000"},
                 {"Annotation.Text.LeaderVertSpace", "0.500000"},
                 {"Style.Text.Default.Leader.Symbol.ArrowEndType", "FilledArrow"},
                 {"Style.Tolerance.Default.Leader.Symbol.ArrowEndType", "Automatic"},
                 {"Style.DatumFeature.Default.Leader.Symbol.ArrowEndType", "automatic"},
                 {"Dimension.DIMLTextGap", "0.500000"},
                 {"Dimension.DIMLFrameGap", "1.000000"},
                 {"Dimension.DIMLReversedExtension", "2.000000"},
                 {"Dimension.SYMBReverseLimit", "4.000000"},
                 {"Style.LinearDimension.Default.DimensionLine.LeaderLength", "8.000000"},
                 {"Style.DiameterDimension.Default.DimensionLine.LeaderLength", "6.000000"},
                 {"Style.DiameterDimension.Default.DimensionLine.OneSidedLine", "Yes"},
                 {"Style.DimensionsSystem.Default.OffsetLinear", "5.000000"},
                 {"Style.DimensionsSystem.Default.OffsetRadial", "3.000000"}});
}

TEST(CATPMIG_StandardProvider, ReadsTheStandardsValues)
{
    const S standard(Iso());
    EXPECT_DOUBLE_EQ(standard.symbols.GetArrowParameters(S::FilledArrow).length, 3.5);
    EXPECT_DOUBLE_EQ(standard.symbols.GetArrowParameters(S::FilledArrow).angle, 30.0);
    EXPECT_DOUBLE_EQ(standard.symbols.GetArrowParameters(S::ClosedArrow).angle, 60.0);
    // SimpleArrow has no entry in the tree, so its size reads 0 instead of failing; FilledCircle
    // below is the same case.
    EXPECT_DOUBLE_EQ(standard.symbols.GetArrowParameters(S::SimpleArrow).length, 0.0);
    EXPECT_DOUBLE_EQ(standard.symbols.GetCircleParameters(S::Circle), 2.0);
    EXPECT_DOUBLE_EQ(standard.symbols.GetCircleParameters(S::FilledCircle), 0.0);
    EXPECT_DOUBLE_EQ(standard.waveDiameter, 4.0);
    EXPECT_FALSE(standard.IsANSIStyle());
    // Symbol names are matched by letter case: "FilledArrow" gives 17 and "Automatic" gives -1,
    // while "automatic" is no known name and falls back to 0.
    EXPECT_EQ(standard.textLeaderEnd, 17);
    EXPECT_EQ(standard.toleranceLeaderEnd, -1);
    EXPECT_EQ(standard.datumFeatureLeaderEnd, 0);
    // No "Style"/"DatumTarget": the whole standard is looked at, whose root
    // text names no symbol.
    EXPECT_EQ(standard.datumTargetLeaderEnd, 0);
    EXPECT_DOUBLE_EQ(standard.dimension.textGap, 0.5);
    EXPECT_DOUBLE_EQ(standard.dimension.frameGap, 1.0);
    EXPECT_DOUBLE_EQ(standard.dimension.reversedExtension, 2.0);
    EXPECT_DOUBLE_EQ(standard.dimension.reverseLimit, 4.0);
    EXPECT_DOUBLE_EQ(standard.linearLeaderLength, 8.0);
    EXPECT_DOUBLE_EQ(standard.diameterDimension.leaderLength, 6.0);
    EXPECT_TRUE(standard.diameterDimension.oneSided);
    // The offsets are read here because the tree also has the diameter dimension's line; without
    // that section they stay 0.
    EXPECT_DOUBLE_EQ(standard.dimensionsSystem.offsetLinear, 5.0);
    EXPECT_DOUBLE_EQ(standard.dimensionsSystem.offsetRadial, 3.0);
}

TEST(CATPMIG_StandardProvider, MissingSectionsReadZero)
{
    // Nothing without "DressUp"/"Symbols", not even the dimension values.
    const S noSymbols(Tree({{"Dimension.DIMLTextGap", "0.5"}, {"Annotation.Text.LeaderGap", "1.5"}}));
    EXPECT_DOUBLE_EQ(noSymbols.dimension.textGap, 0.0);
    EXPECT_DOUBLE_EQ(noSymbols.text.leaderGap, 0.0);
    // A default-constructed standard has all sizes 0, and a zero leader gap does not count as
    // ANSI.
    const S empty;
    EXPECT_FALSE(empty.IsANSIStyle());
    EXPECT_DOUBLE_EQ(empty.symbols.GetCrossParameters(S::Cross), 0.0);

    // The first of two entries wins.
    ptree two = Tree({{"DressUp.Symbols.FilledArrow.Length", "3"}});
    // FilledArrow itself is reused, so it now holds two "Length" children, "3" and then "9"; the
    // lookup stops at the first.
    two.get_child("DressUp.Symbols").add("FilledArrow.Length", "9");
    EXPECT_DOUBLE_EQ(S(two).symbols.GetArrowParameters(S::FilledArrow).length, 3.0);

    // The diameter line missing: no offsets, whatever "DimensionsSystem" says.
    const S noDiameter(Tree({{"DressUp.Symbols.Cross.Length", "1"},
                             {"Style.LinearDimension.Default.DimensionLine.LeaderLength", "8"},
                             {"Style.DimensionsSystem.Default.OffsetLinear", "5"}}));
    EXPECT_DOUBLE_EQ(noDiameter.linearLeaderLength, 8.0);
    EXPECT_DOUBLE_EQ(noDiameter.dimensionsSystem.offsetLinear, 0.0);

    // ANSI style needs both a leader gap other than zero and a vertical space of zero. The last
    // row shows that a zero space alone is not enough.
    const struct
    {
        const char* gap;
        const char* space;
        bool ansi;
    } styles[] = {{"1.5", "0", true}, {"1.5", "0.5", false}, {"0", "0", false}};
    for (const auto& style : styles) {
        const S standard(Tree({{"DressUp.Symbols.Cross.Length", "1"},
                               {"Annotation.Text.LeaderGap", style.gap},
                               {"Annotation.Text.LeaderVertSpace", style.space}}));
        EXPECT_EQ(standard.IsANSIStyle(), style.ansi) << style.gap << " " << style.space;
    }
}

// A value that is not one number reads 0 with a warning naming its path; the
// rest of the standard is read.
TEST(CATPMIG_StandardProvider, BadValuesReadZeroWithAWarning)
{
    // The whole text must be one number: "1,5" is not cut to 1, nor "2.500000 3" to 2.5. Blanks
    // around the number are accepted, and an entry that is present but empty warns.
    const struct
    {
        const char* gap;
        double expected;
        bool warns;
    } gaps[] = {{"1,5", 0.0, true}, {"2.500000 3", 0.0, true}, {"", 0.0, true},
                {" 1.500000 ", 1.5, false}, {"abc", 0.0, true}};
    for (const auto& g : gaps) {
        // A new collector for each row, set up before the standard is built, so that the count
        // covers this row's reading alone.
        CATBase_WarningCollector warnings;
        // The circle entry is needed: without "DressUp"/"Symbols" the text values would not be
        // read at all. The sections this tree lacks raise no warning, so the good row can expect
        // none.
        const S standard(Tree({{"DressUp.Symbols.Circle.Diameter", "2"},
                               {"Annotation.Text.LeaderGap", g.gap},
                               {"Annotation.Text.LeaderVertSpace", "0.5"}}));
        EXPECT_DOUBLE_EQ(standard.text.leaderGap, g.expected) << g.gap;
        EXPECT_DOUBLE_EQ(standard.text.leaderVertSpace, 0.5) << g.gap;
        EXPECT_DOUBLE_EQ(standard.symbols.GetCircleParameters(S::Circle), 2.0) << g.gap;
        ASSERT_EQ(warnings.Warnings().size(), g.warns ? 1u : 0u) << g.gap;
        if (g.warns) {
            // The warning writes the path with slashes, although the tree was built from dotted
            // paths.
            EXPECT_NE(warnings.Warnings()[0].find("'Annotation/Text/LeaderGap'"), std::string::npos)
                << warnings.Warnings()[0];
        }
    }

    // An arrow entry without "Angle" reads the entry's own (empty) text.
    CATBase_WarningCollector warnings;
    const S standard(Tree({{"DressUp.Symbols.FilledArrow.Length", "3.5"}}));
    EXPECT_DOUBLE_EQ(standard.symbols.GetArrowParameters(S::FilledArrow).length, 3.5);
    EXPECT_DOUBLE_EQ(standard.symbols.GetArrowParameters(S::FilledArrow).angle, 0.0);
    // The only warning is for the angle; arrows with no entry at all read 0 silently.
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_NE(warnings.Warnings()[0].find("DressUp/Symbols/FilledArrow/Angle"), std::string::npos);
}

// A number facet with a comma as decimal point, so the test needs no named locale installed on the
// machine.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

TEST(CATPMIG_StandardProvider, NumbersIgnoreTheGlobalLocale)
{
    // Streams created from here on take the comma locale unless they are given another. One
    // reading "1.500000" that way would stop at the point and return 1, and "3.500000" would give
    // 3. The locale owns the facet and deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const S standard(Iso());
    // The global locale is shared by the whole process, so it is put back before the checks and
    // later tests do not inherit the comma.
    std::locale::global(previous);
    EXPECT_DOUBLE_EQ(standard.text.leaderGap, 1.5);
    EXPECT_DOUBLE_EQ(standard.symbols.GetArrowParameters(S::FilledArrow).length, 3.5);
}

} // namespace
} // namespace ferrox::internal
