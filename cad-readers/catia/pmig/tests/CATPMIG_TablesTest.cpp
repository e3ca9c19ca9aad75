// The fixed tables of the PMI drawing: end symbols, keywords, tolerance
// characteristics, anchor positions and display names.
#include <gtest/gtest.h>

#include <string>

#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_NameConverter.h"
#include "pmig/CATPMIG_SymbolHelper.h"

namespace ferrox::internal {
namespace {

TEST(CATPMIG_SymbolHelper, DimensionAndLeaderEndSymbols)
{
    // The index is the code handed in, the value the expected end symbol. The values follow no
    // formula: code 4 stays 4, code 5 becomes 18 and code 12 becomes 2.
    const int dimension[15] = {0, 3, 5, 6, 4, 18, 8, 9, 7, 10, 13, 14, 2, 1, 17};
    for (int code = 0; code < 15; ++code) {
        EXPECT_EQ(CATPMIG_SymbolHelper::ConvertDimensionSymbol(code), dimension[code]) << code;
    }
    // The nearest codes on either side pin both bounds. -2 occurs nowhere in the table, so it
    // marks an unmapped code unambiguously.
    EXPECT_EQ(CATPMIG_SymbolHelper::ConvertDimensionSymbol(-1), -2);
    EXPECT_EQ(CATPMIG_SymbolHelper::ConvertDimensionSymbol(15), -2);

    // The loop runs one code past each end of the mapped range and also crosses the gaps 3 to 13
    // and 26 to 29. Here -1 is a mapped code that keeps its value, distinct from the -2 of an
    // unmapped one.
    for (int code = -2; code <= 33; ++code) {
        int expected = -2;
        if (code >= -1 && code <= 2) {
            expected = code;
        } else if (code >= 14 && code <= 25) {
            // The two shifts close up the results: 14 to 25 become 3 to 14, and 30 to 32 go on
            // with 15 to 17.
            expected = code - 11;
        } else if (code >= 30 && code <= 32) {
            expected = code - 15;
        }
        EXPECT_EQ(CATPMIG_SymbolHelper::ConvertLeaderSymbol(code), expected) << code;
    }
}

TEST(CATPMIG_SymbolHelper, KeywordsAndCharacteristics)
{
    // Lookup is exact in letter case and spacing: DIAMETER gives 10, while its lower-case form and
    // the one with a leading blank give 0. BETWEEN and ARROW share code 2, so a code can't be
    // turned back into one keyword.
    const std::pair<const char*, int> keywords[] = {
        {"ANGULAR", 1},        {"BETWEEN", 2},      {"ARROW", 2},         {"CIRCULAR", 3},    {"CONCENTRIC", 5},
        {"CONICALTAPER", 6},   {"COUNTERSUNK", 7},  {"CYLINDRIC", 8},     {"DEPTH", 9},       {"DIAMETER", 10},
        {"FLATNESS", 11},      {"FREESTATE", 12},   {"LEASTMATERIAL", 13}, {"MAXMATERIAL", 14}, {"PARALLEL", 15},
        {"PERPENDICULAR", 16}, {"PLUSMINUS", 17},   {"LINEPROFILE", 18},  {"PROJTOLZONE", 19}, {"CIRCULARRUNOUT", 20},
        {"SLOPE", 21},         {"COUNTERBORE", 23}, {"SQUARE", 24},       {"ST", 25},         {"STRAIGHT", 26},
        {"SURFPROFILE", 27},   {"SYMMETRY", 28},    {"TANGENTPLANE", 29}, {"TOTALRUNOUT", 30}, {"POSITION", 32},
        {"Unequally", 33},     {"DEGREE", 34},      {"diameter", 0},      {" DIAMETER", 0},   {"", 0},
    };
    for (const auto& [keyword, code] : keywords) {
        EXPECT_EQ(CATPMIG_SymbolHelper::RecognizeSymbol(std::string(keyword)), code) << keyword;
    }
    // Characteristics yield the codes of the keyword table: type 2 gives 11 like FLATNESS, type 10
    // gives 32 like POSITION. Types 0 and 15 give 0, as an unknown keyword does.
    const int characteristics[16] = {0, 26, 11, 3, 8, 18, 27, 1, 16, 15, 32, 5, 28, 20, 30, 0};
    for (int type = 0; type < 16; ++type) {
        EXPECT_EQ(CATPMIG_SymbolHelper::RecognizeSymbol(static_cast<std::int32_t>(type)), characteristics[type])
            << type;
    }
}

TEST(CATPMIG_ConverterHelper, AnchorPositions)
{
    // 8 is the answer for anchors 0, 4, 5 and 10 and also for codes out of range, so the result
    // alone does not tell a real anchor from the fallback.
    const int expected[11] = {8, 5, 2, 4, 8, 8, 1, 7, 3, 6, 8};
    for (int anchor = 0; anchor <= 10; ++anchor) {
        EXPECT_EQ(CATPMIG_ConverterHelper::ConvertToBasePosition(anchor), expected[anchor]) << anchor;
    }
    EXPECT_EQ(CATPMIG_ConverterHelper::ConvertToBasePosition(-1), 8);
    EXPECT_EQ(CATPMIG_ConverterHelper::ConvertToBasePosition(20), 8);
}

TEST(CATPMIG_NameConverter, KeysBecomeKindNames)
{
    const std::string flatness = "FxCATPMI_Tol_Flatness___________";
    // The cases built on this key count characters from its length, so a mistyped key stops the
    // test here.
    ASSERT_EQ(flatness.size(), 32u);
    struct Case
    {
        const char* what;
        CATPMISchema_Entity* entity;
        std::string stored;
        std::string expected;
    };
    CATPMISchema_Tolerance tolerance;
    CATPMISchema_Dimension dimension;
    CATPMISchema_DatumFeatureDrw feature;
    CATPMISchema_DatumTargetDrw target;
    CATPMISchema_Text text;
    // A name of 32 + 1 characters stays as it is, while 32 + 2 is enough: the key gives way to its
    // display name and the suffix ".1" is carried over. The key must match in letter case and
    // belong to the entity's own class, or the name is returned unchanged.
    const Case cases[] = {
        {"33 characters stay", &tolerance, flatness + "X", flatness + "X"},
        {"a key and three characters", &tolerance, flatness + ".12", "Flatness.12"},
        {"a key and two characters", &tolerance, flatness + ".1", "Flatness.1"},
        {"a key in other letter case", &tolerance, "FxCATPMI_Tol_FLATNESS___________.1",
         "FxCATPMI_Tol_FLATNESS___________.1"},
        {"a key of another class", &dimension, flatness + ".1", flatness + ".1"},
        {"a dimension", &dimension, "FxCATPMI_Dim_LinearSize_________.7", "Linear Size.7"},
        {"a drawing datum target", &target, "FxCATPMI_Target_Target__________.2", "Datum Target.2"},
        {"a flag note", &text, "FxCATPMI_Text_FlagNote__________.3", "Flag Note.3"},
        {"a short name", &text, "Text.1", "Text.1"},
    };
    for (const Case& c : cases) {
        c.entity->Name = c.stored;
        EXPECT_EQ(CATPMIG_NameConverter::Convert(*c.entity), c.expected) << c.what;
    }

    // Datum features name by version: the first of the pair before 62190.
    const struct
    {
        const char* key;
        std::int32_t version;
        const char* expected;
    } datums[] = {
        {"FxCATPMI_Datum_SimpleDatum______", 0, "Simple Datum.1"},
        {"FxCATPMI_Datum_SimpleDatum______", 62189, "Simple Datum.1"},
        {"FxCATPMI_Datum_SimpleDatum______", 62190, "Datum Feature.1"},
        {"FxCATPMI_Datum_Datum____________", 62189, "Datum.1"},
        {"FxCATPMI_Datum_Datum____________", 62190, "Datum Feature.1"},
    };
    for (const auto& d : datums) {
        feature.Name = std::string(d.key) + ".1";
        // One feature object serves all rows, so both name and version are set anew before each
        // conversion.
        feature.Version = d.version;
        EXPECT_EQ(CATPMIG_NameConverter::Convert(feature), d.expected) << d.key << " " << d.version;
    }
}

} // namespace
} // namespace ferrox::internal
