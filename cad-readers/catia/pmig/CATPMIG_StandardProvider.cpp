/*
 * Reads a CATIA V5 drafting standard from a property tree into plain numbers and codes, once, in
 * the constructor; nothing keeps a pointer into the tree afterwards. ParseStandards takes the
 * symbol sizes, text gaps and default leader ends, then calls ParseDimensionParameters for the
 * dimension settings. Both rest on search helpers that never return null: a failed search gives
 * false together with the tree it started from. Code that ignores the flag thus reads that tree's
 * own text. Values whose section is absent keep what they were initialised with.
 */
#include "pmig/CATPMIG_StandardProvider.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "base/CATBase_Warnings.h"

namespace ferrox::internal {

using boost::property_tree::ptree;

namespace {

// A type without an entry has size 0. That covers a standard without symbols, for which the maps
// stay empty.
template <class Map>
double Lookup(const Map& map, std::int32_t key)
{
    const auto found = map.find(key);
    return found == map.end() ? 0.0 : found->second;
}

// The value below an entry, read as FindChild gives it: the entry's own text
// when the key is missing.
double ReadValue(const ptree& entry, const char* key, const std::string& entryPath)
{
    // The path serves just to name the value in ReadDouble's warning; the search itself uses the
    // key.
    return CATPMIG_StandardProvider::ReadDouble(*CATPMIG_StandardProvider::FindChild(key, entry).second,
                                                entryPath + "/" + key);
}

} // namespace

CATPMIG_StandardProvider::ArrowParameters
CATPMIG_StandardProvider::ParsedStandards::GetArrowParameters(ArrowType type) const
{
    const auto found = arrows.find(type);
    return found == arrows.end() ? ArrowParameters{} : found->second;
}

double CATPMIG_StandardProvider::ParsedStandards::GetCircleParameters(CircleType type) const
{
    return Lookup(circles, type);
}

double CATPMIG_StandardProvider::ParsedStandards::GetCrossParameters(CrossType type) const
{
    return Lookup(crosses, type);
}

double CATPMIG_StandardProvider::ParsedStandards::GetSquareParameters(SquareType type) const
{
    return Lookup(squares, type);
}

double CATPMIG_StandardProvider::ParsedStandards::GetTriangleParameters(TriangleType type) const
{
    return Lookup(triangles, type);
}

CATPMIG_StandardProvider::CATPMIG_StandardProvider(const ptree& standard)
{
    ParseStandards(standard);
}

// Searches the direct children in order, so the first of several equal keys wins. The key is
// compared as a whole, and a dot in it does not separate levels as it would in the tree's own path
// lookup. The returned pointer is valid as long as the tree is.
std::pair<bool, const ptree*> CATPMIG_StandardProvider::FindChild(const std::string& key, const ptree& tree)
{
    for (const auto& child : tree) {
        if (child.first == key) {
            return {true, &child.second};
        }
    }
    return {false, &tree};
}

// On failure the result is the tree passed in, not the deepest node reached: with "Style" present
// but no "Text" below it, searching for Style, Text gives back the root. An empty key list
// succeeds with the tree itself.
std::pair<bool, const ptree*> CATPMIG_StandardProvider::FindChildByPath(const ptree& tree,
                                                                        std::initializer_list<const char*> keys)
{
    const ptree* node = &tree;
    for (const char* key : keys) {
        const auto [found, child] = FindChild(key, *node);
        if (!found) {
            return {false, &tree};
        }
        node = child;
    }
    return {true, node};
}

// Accepts a text that is one finite number with optional white space around it. " 3.5 " gives 3.5;
// "3,5" stops at the comma and gives 0 with a warning, as do an empty text and an overflowing
// "1e999".
double CATPMIG_StandardProvider::ReadDouble(const ptree& node, const std::string& path)
{
    // The stored texts are written with a point as decimal mark, so they are
    // read in the classic locale whatever the process's global one is.
    std::istringstream stream(node.data());
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> std::ws >> value;
    // Recorded before the trailing white space is skipped, because that step can set the fail bit
    // when the number already ended the text.
    const bool number = !stream.fail();
    if (number) {
        stream >> std::ws;
    }
    if (!number || !stream.eof() || !std::isfinite(value)) {
        CATBase_Warn("CATIA V5: drafting standard value '" + path + "' is not a number ('" + node.data() +
                     "'); read as 0");
        return 0.0;
    }
    return value;
}

// Gives the code of the end symbol named in a style, or 0, the code of "None", for a name not in
// the table. Names must match exactly, case included. When the path is missing, the style's own
// text is looked up instead, which gives 0 unless it happens to be one of the names.
std::int32_t CATPMIG_StandardProvider::ReadLeaderEndSymbol(const ptree& style)
{
    static const std::unordered_map<std::string, std::int32_t> names = {
        {"Automatic", -1},      {"None", 0},           {"Cross", 1},
        {"Plus", 2},            {"SimpleArrow", 14},   {"SymetricArrow", 15},
        {"ClosedArrow", 16},    {"FilledArrow", 17},   {"SymetricCircle", 18},
        {"Circle", 19},         {"FilledCircle", 20},  {"CrossCircle", 21},
        {"WhiteFilledSquare", 22}, {"BlackFilledSquare", 23}, {"Triangle", 24},
        {"FilledTriangle", 25}, {"DoubleArrow", 30},   {"WaveArrow", 31},
        {"DoubleFilledArrow", 32},
    };
    const ptree& node = *FindChildByPath(style, {"Default", "Leader", "Symbol", "ArrowEndType"}).second;
    const auto found = names.find(node.data());
    return found == names.end() ? 0 : found->second;
}

void CATPMIG_StandardProvider::ParseStandards(const ptree& standard)
{
    // Without this section the function ends here, so text gaps, leader ends and dimension
    // settings keep their initial values too.
    const auto [hasSymbols, symbolsNode] = FindChildByPath(standard, {"DressUp", "Symbols"});
    if (!hasSymbols) {
        return;
    }
    const ptree& s = *symbolsNode;
    const std::string base = "DressUp/Symbols/";
    static const std::pair<ArrowType, const char*> arrowKeys[] = {
        {SimpleArrow, "SimpleArrow"}, {SymetricArrow, "SymetricArrow"}, {ClosedArrow, "ClosedArrow"},
        {FilledArrow, "FilledArrow"}, {DoubleArrow, "DoubleArrow"},     {DoubleFilledArrow, "DoubleFilledArrow"},
    };
    // Each listed type gets an entry, with default parameters when the standard lacks it. An arrow
    // that is present but has no "Length" is read from its own text, so a text that is no number
    // gives a warning and 0.
    for (const auto& [type, key] : arrowKeys) {
        ArrowParameters parameters;
        const auto [found, entry] = FindChild(key, s);
        if (found) {
            parameters.length = ReadValue(*entry, "Length", base + key);
            parameters.angle = ReadValue(*entry, "Angle", base + key);
        }
        symbols.arrows.emplace(type, parameters);
    }
    // Fills one size map, with the name of the value as a parameter because circles store a
    // "Diameter" and the others a "Length". A Circle with Diameter 3 is stored as 3, and an absent
    // CrossCircle as 0 without a warning.
    const auto readSizes = [&](auto& map, std::initializer_list<std::pair<std::int32_t, const char*>> keys,
                               const char* valueKey) {
        for (const auto& [type, key] : keys) {
            const auto [found, entry] = FindChild(key, s);
            map.emplace(type, found ? ReadValue(*entry, valueKey, base + key) : 0.0);
        }
    };
    readSizes(symbols.circles,
              {{SymetricCircle, "SymetricCircle"}, {Circle, "Circle"}, {FilledCircle, "FilledCircle"},
               {CrossCircle, "CrossCircle"}},
              "Diameter");
    readSizes(symbols.crosses, {{Cross, "Cross"}, {Plus, "Plus"}}, "Length");
    readSizes(symbols.squares, {{WhiteFilledSquare, "WhiteFilledSquare"}, {BlackFilledSquare, "BlackFilledSquare"}},
              "Length");
    readSizes(symbols.triangles, {{Triangle, "Triangle"}, {FilledTriangle, "FilledTriangle"}}, "Length");
    if (const auto [found, wave] = FindChild("WaveArrow", s); found) {
        waveDiameter = ReadValue(*wave, "Diameter", base + "WaveArrow");
    }
    if (const auto [found, node] = FindChildByPath(standard, {"Annotation", "Text"}); found) {
        text.leaderGap = ReadValue(*node, "LeaderGap", "Annotation/Text");
        text.leaderVertSpace = ReadValue(*node, "LeaderVertSpace", "Annotation/Text");
    }
    // If the style is missing, the search hands over the whole standard, and the symbol path is
    // then tried from its root; when that fails as well the code is normally 0.
    datumFeatureLeaderEnd = ReadLeaderEndSymbol(*FindChildByPath(standard, {"Style", "DatumFeature"}).second);
    datumTargetLeaderEnd = ReadLeaderEndSymbol(*FindChildByPath(standard, {"Style", "DatumTarget"}).second);
    textLeaderEnd = ReadLeaderEndSymbol(*FindChildByPath(standard, {"Style", "Text"}).second);
    toleranceLeaderEnd = ReadLeaderEndSymbol(*FindChildByPath(standard, {"Style", "Tolerance"}).second);
    ParseDimensionParameters(standard);
}

void CATPMIG_StandardProvider::ParseDimensionParameters(const ptree& standard)
{
    if (const auto [found, section] = FindChild("Dimension", standard); found) {
        dimension.textGap = ReadValue(*section, "DIMLTextGap", "Dimension");
        dimension.frameGap = ReadValue(*section, "DIMLFrameGap", "Dimension");
        dimension.reversedExtension = ReadValue(*section, ReversedExtensionKey, "Dimension");
        dimension.reverseLimit = ReadValue(*section, "SYMBReverseLimit", "Dimension");
    }
    // The settings above do not depend on this section, but everything below does: without a
    // linear style the diameter and system settings are not read either.
    const auto [hasLinear, linear] = FindChildByPath(standard, {"Style", LinearDimensionKey, "Default"});
    if (!hasLinear) {
        return;
    }
    const std::string linearPath = std::string("Style/") + LinearDimensionKey + "/Default/DimensionLine";
    if (const auto [found, line] = FindChild("DimensionLine", *linear); found) {
        linearLeaderLength = ReadValue(*line, "LeaderLength", linearPath);
    }
    const auto [hasDiameter, diameterLine] =
        FindChildByPath(standard, {"Style", "DiameterDimension", "Default", "DimensionLine"});
    // Ends the reading before the system offsets, which therefore need the diameter style's
    // dimension line as well.
    if (!hasDiameter) {
        return;
    }
    const std::string diameterPath = "Style/DiameterDimension/Default/DimensionLine";
    diameterDimension.leaderLength =
        ReadDouble(*FindChildByPath(*diameterLine, {"LeaderLength"}).second, diameterPath + "/LeaderLength");
    // Just the exact text "Yes" sets the flag. With the key missing, the text of the dimension
    // line node itself is compared, which normally gives false.
    diameterDimension.oneSided = FindChildByPath(*diameterLine, {DiameterFlagKey}).second->data() == "Yes";
    if (const auto [found, system] = FindChildByPath(standard, {"Style", "DimensionsSystem"}); found) {
        if (const auto [hasDefault, defaults] = FindChild("Default", *system); hasDefault) {
            dimensionsSystem.offsetLinear = ReadValue(*defaults, "OffsetLinear", "Style/DimensionsSystem/Default");
            dimensionsSystem.offsetRadial = ReadValue(*defaults, "OffsetRadial", "Style/DimensionsSystem/Default");
        }
    }
}

} // namespace ferrox::internal
