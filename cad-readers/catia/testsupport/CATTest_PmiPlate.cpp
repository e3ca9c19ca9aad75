/*
 * Builds the bytes of a test part: a 100 by 60 by 10 box with annotations held in three
 * specification containers. The drawing container holds the views, dimensions, texts and leaders,
 * with their positions and values; the part container holds a twin for some of them, and the
 * standards container holds drafting settings. A twin finds its drawing object only by number, so
 * the tags written in DrawingContainer and the numbers passed in PartContainer must change
 * together. Within one container records also link by tag. Small helpers fill the records, and
 * Part puts the three containers and the box geometry into one file.
 */
#include "testsupport/CATTest_PmiPlate.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_CgmBRepBuilder.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_StdContainerWriter.h"

namespace ferrox::internal::test {

namespace {

using W = CATTest_OsmContainerWriter;

// Name and type name get the same text, and the kind stays 0, so literals and early objects can't
// be made here. The type code must fit the value: in the calls below its second byte is 7 with
// reals, 8 with integers, 18 with strings and 24 with links, and lists have 0x20 as the first
// byte.
W::Record Plain(std::int32_t tag, const char* type, std::vector<W::Attribute> attributes = {})
{
    W::Record r;
    r.headerFlags = 0x0808;
    r.name = type;
    r.typeName = type;
    r.tag = tag;
    r.attributes = std::move(attributes);
    return r;
}

W::Record Early(std::int32_t tag, const char* type, const char* name, std::vector<W::EarlyAttribute> attributes)
{
    return W::EarlyObject(tag, type, name, std::move(attributes));
}

// The links here are tags of the same container and go to the second link list. The attribute's
// number and trailer flags keep their 0.
W::EarlyAttribute Values(const char* name, std::vector<int> integers, std::vector<double> doubles,
                         std::vector<std::optional<std::string>> strings, std::vector<int> moreIntegers,
                         std::vector<std::int32_t> links2 = {})
{
    W::EarlyAttribute a;
    a.name = name;
    a.integers = std::move(integers);
    a.doubles = std::move(doubles);
    a.strings = std::move(strings);
    a.moreIntegers = std::move(moreIntegers);
    a.links2 = std::move(links2);
    return a;
}

// A twin's early attribute: links to drawing objects by local number, and
// reals.
W::EarlyAttribute Bloc(const char* name, std::vector<std::int32_t> localLinks, std::vector<double> doubles)
{
    W::EarlyAttribute a;
    a.name = name;
    // These numbers belong to another container, so they must not go into the plain links, which
    // are taken as tags of this one.
    a.localLinks = std::move(localLinks);
    a.doubles = std::move(doubles);
    return a;
}

W::Emit Reals(std::initializer_list<double> values)
{
    std::vector<W::Emit> list;
    for (double v : values) list.push_back(W::DoubleValue(v));
    return W::ListValue(list);
}

// The runs go into the result group of a field. The three closing braces end that result, the
// field and the outer group, so the runs themselves must be balanced.
std::string Rich(const std::string& runs)
{
    return "{{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\dsindex1}{\\fldrslt " + runs + "}}}";
}

// The paragraph mark stands before the text, with the run's other controls: "A1" with size 1000
// and a paragraph end gives \fs1000 and later \par A1. The space after the last control only ends
// it and is not part of the text. The text is not escaped, so a brace or backslash in it would
// change the structure.
std::string Run(const std::string& text, int size, bool paragraphEnd = false)
{
    return "{\\ql\\fs" + std::to_string(size) + "\\f1\\cf1\\expnd0" + (paragraphEnd ? "\\par " : " ") + text + "}";
}

// The x and y lists run in parallel, one entry for each point; here each holds a single point.
W::Record Leader(std::int32_t tag, double x, double y, int anchor = 1)
{
    return Plain(tag, "DrwLeader",
                 {{"XList", 1, {0x20, 7}, Reals({x})},
                  {"YList", 2, {0x20, 7}, Reals({y})},
                  {"SymbolType", 3, {0, 8}, W::IntValue(-1)},
                  {"AnchorPoint", 4, {0, 8}, W::IntValue(anchor)}});
}

// Nine reals in three triples: 1, 0, 0, then 0, 1, 0, then 0, 0, z. The two views' axes therefore
// differ only in the last number, 10 and 20.
W::Record Axis(std::int32_t tag, double z)
{
    return Plain(tag, "Axis", {{"DataBloc", 1, {0x20, 7}, Reals({1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, z})}});
}

struct Dimension
{
    std::int32_t tag; // the dimension; its early objects take the next three tags
    int kind;
    // Thirteen reals: six x, y pairs and then the value. The pairs marked with a dash are written
    // as zeros but must stay, since the numbers are told apart only by position.
    std::vector<double> math; // P1, P2, -, E1, E2, -, the value
    double legLength;
    int unitCode;
    double precision;
    std::string prefix;
    // Empty for a dimension without a tolerance.
    std::vector<double> tolerance;
};

// The dimension's drawing object and early objects: the style (no flip,
// placement 1), the instance of the kind (a full diameter line), the lines
// (filled arrows at both ends, the regular layout, gaps 1 and overruns 2)
// and the value (font size 3.5).
void AddDimension(std::vector<W::Record>& records, const Dimension& d)
{
    // Tag 80 also takes 81, 82 and 83, so the tags of two dimensions must lie at least four apart;
    // 80, 84 and 88 just fit.
    const std::int32_t early = d.tag + 1, lines = d.tag + 2, value = d.tag + 3;
    records.push_back(Plain(d.tag, "DrwDimension", {{"DimensionEarly", 1, {0, 24}, nullptr, {early}}}));
    // The dimension links only to this object, which leads on to the lines and the value through
    // the second link list of DimInst.
    records.push_back(Early(early, "CATDrwDimensionEarly", "CATDrwDimensionEarly",
                            {Values("DimStyle", {}, {}, {}, {0, 0, 2, 1}),
                             Values("DimInst", {d.kind}, {}, {}, {0, 0}, {lines, value})}));
    records.push_back(Early(lines, "CATDrwDimLinesEarly", "CATDrwDimLinesEarly",
                            {Values("DimMath", {}, d.math, {}, {}),
                             Values("DimLine", {}, {0, 0, 0, d.legLength, 0, 0, 0, 0}, {}, {3, 3, 0, 0}),
                             Values("ExtensionLine", {}, {0, 0, 0, 1, 1, 2, 2}, {}, {})}));
    // Position alone gives these entries their meaning: the precision is the second real, the
    // prefix the sixth of seven strings and the unit code the third of four integers.
    std::vector<W::EarlyAttribute> valueAttributes = {
        Values("DimValCompMain", {}, {3.5, d.precision}, {"", "", "", "", "", d.prefix, ""}, {0, 1, d.unitCode, 1})};
    // Without a tolerance the whole attribute is left out, not written with empty lists. Of the
    // three dimensions only 80 has one.
    if (!d.tolerance.empty()) {
        valueAttributes.push_back(Values("DimTolMain", {}, d.tolerance, {}, {0, 0, 1}));
    }
    records.push_back(Early(value, "CATDrwDimValueEarly", "CATDrwDimValueEarly", std::move(valueAttributes)));
}

std::vector<unsigned char> DrawingContainer()
{
    W drawing;
    auto& r = drawing.records;
    // Links name tags, not positions, so a view can link to an axis and a dress-up that are added
    // after it. Link attributes have no value of their own: the null emitter writes the 0xFE
    // marker and the targets go into the relation record.
    r.push_back(Plain(17, "View", {{"AbsoluteAxis", 1, {0, 24}, nullptr, {70}}, {"DrwDressUp", 2, {0, 24}, nullptr, {60}}}));
    r.push_back(Axis(70, 10.0));
    // Leaders, subtexts and styles are not listed here; they are reached through the text or
    // symbol that links to them.
    r.push_back(Plain(60, "DrwDressUp",
                      {{"DimensionList", 1, {0x20, 24}, nullptr, {80, 84, 88}},
                       {"DrwTextList", 2, {0x20, 24}, nullptr, {40, 47, 42, 48, 55}}}));
    r.push_back(Plain(18, "View", {{"AbsoluteAxis", 1, {0, 24}, nullptr, {71}}, {"DrwDressUp", 2, {0, 24}, nullptr, {61}}}));
    r.push_back(Axis(71, 20.0));
    // Dimension 80 is listed by both views, while text 56 is listed only here. View 18 and text 56
    // have no twin in the part container.
    r.push_back(Plain(61, "DrwDressUp",
                      {{"DimensionList", 1, {0x20, 24}, nullptr, {80}}, {"DrwTextList", 2, {0x20, 24}, nullptr, {56}}}));
    // The same ISO stands in the root of the keys that Standards writes.
    r.push_back(Plain(19, "DrwStandard", {{"StandardName", 1, {0xC0, 18}, W::StringValue("ISO")}}));

    // The dimensions.
    const double pi = std::numbers::pi;
    // The angle has its centre at (20, 40). P1 and P2 lie at radius 30, at (50, 40) and about
    // (45.98, 55), and E1 and E2 at radius 10, at (30, 40) and about (28.66, 45). The value is in
    // radians, pi / 6 for 30 degrees.
    const double c = std::cos(pi / 6.0), s = std::sin(pi / 6.0);
    AddDimension(r, {80, 0, {0, 0, 100, 0, 0, 0, 0, -20, 100, -20, 0, 0, 100}, 0.0, 1, 0.1, "<DIAMETER>", {0.1, -0.1}});
    AddDimension(r, {84, 4, {50, 40, 20 + 30 * c, 40 + 30 * s, 0, 0, 30, 40, 20 + 10 * c, 40 + 10 * s, 0, 0, pi / 6.0},
                     0.0, 6, 1.0, "", {}});
    // The extension points equal P1 and P2, 20 apart like the value, and this is the only
    // dimension with a leg length.
    AddDimension(r, {88, 9, {70, 30, 90, 30, 0, 0, 70, 30, 90, 30, 0, 0, 20}, 5.0, 1, 0.1, "", {}});

    // The two-line text with its leader.
    r.push_back(Plain(40, "DrwText",
                      {{"RTFString", 1, {0, 18}, W::StringValue(Rich(Run("NOTE 1", 3500, true) + Run("SEE SPEC", 3500)))},
                       {"AnchorPos", 2, {0, 8}, W::IntValue(24)},
                       {"AnnPositionX", 3, {0, 7}, W::DoubleValue(10.0)},
                       {"AnnPositionY", 4, {0, 7}, W::DoubleValue(45.0)},
                       {"LeaderList", 5, {0x20, 24}, nullptr, {41}}}));
    r.push_back(Leader(41, 50.0, 30.0));

    // The feature control frame, its leader at anchor 3 with a tail of 5.
    const auto cell = [](const std::string& text) { return W::StringValue(Rich(Run(text, 2500))); };
    // Two characteristics share one flat list of four cells. The first, 2, is the flatness that
    // gives twin 108 its type.
    r.push_back(Plain(47, "DftGDT",
                      {{"ToleranceType", 1, {0x20, 8}, W::ListValue({W::IntValue(2), W::IntValue(10)})},
                       {"StringList", 2, {0x20, 18}, W::ListValue({cell("0.05"), cell("0.1"), cell("A"), cell("B")})},
                       {"UpperText", 3, {0, 18}, cell("2X")},
                       {"LeaderList", 4, {0x20, 24}, nullptr, {57}},
                       {"LeaderDelta", 5, {0x20, 7}, Reals({5.0})},
                       {"LeaderDeltaPos", 6, {0x20, 8}, W::ListValue({W::IntValue(3)})}}));
    // The anchor repeats the 3 in LeaderDeltaPos above; that list and LeaderDelta have one entry
    // each for this one leader.
    r.push_back(Leader(57, 80.0, 55.0, 3));

    // The drawing datum feature: a subtext linking its literal, a style.
    r.push_back(Plain(42, "DrwDatumFeature",
                      {{"SubtextList", 1, {0x20, 24}, nullptr, {43}},
                       {"TextStyle", 2, {0, 24}, nullptr, {45}},
                       {"AnchorPos", 3, {0, 8}, W::IntValue(5)},
                       {"Version", 4, {0, 8}, W::IntValue(62190)},
                       {"AnnPositionX", 5, {0, 7}, W::DoubleValue(-20.0)},
                       {"AnnPositionY", 6, {0, 7}, W::DoubleValue(10.0)},
                       {"LeaderList", 7, {0x20, 24}, nullptr, {46}}}));
    // The label "A" is two links away from the datum feature, through this subtext to literal 44,
    // unlike text 40, which holds its string itself.
    r.push_back(Plain(43, "DrwText", {{"TextString", 1, {0, 24}, nullptr, {44}}}));
    W::Record label;
    label.kind = 2; // a literal
    label.typeName = "TextString";
    label.name = "TextString";
    label.tag = 44;
    // The same number that string attributes have as the second byte of their type code.
    label.literalType = 18;
    label.literalName = "TextString";
    label.literalValue = W::StringValue("A");
    r.push_back(label);
    r.push_back(Plain(45, "DrwTextStyle", {{"CharHeight", 1, {0, 7}, W::DoubleValue(2.0)}}));
    r.push_back(Leader(46, 0.0, 10.0));

    // The datum target among the part's specification objects, its label of two lines.
    r.push_back(Plain(48, "DftDatumTarget",
                      {{"RTFString", 1, {0, 18}, W::StringValue(Rich(Run("A1", 1000, true) + Run("\xC3\x98" "6", 1000)))},
                       {"AnchorPos", 2, {0, 8}, W::IntValue(5)},
                       {"AnnPositionX", 3, {0, 7}, W::DoubleValue(110.0)},
                       {"AnnPositionY", 4, {0, 7}, W::DoubleValue(30.0)}}));
    // Listed among the texts of view 17, but with no attributes and no twin.
    r.push_back(Plain(55, "DftRough"));
    r.push_back(Plain(56, "DrwText", {{"RTFString", 1, {0, 18}, W::StringValue(Rich(Run("B", 2500)))}}));
    return drawing.Write();
}

std::vector<unsigned char> PartContainer()
{
    W part;
    auto& r = part.records;
    r.push_back(Early(100, "CATTPSView", "View.1", {Bloc("ViewBloc", {17}, {}), Bloc("DisplayRatioBloc", {}, {1.5})}));
    // The last argument is a tag of the drawing container, not of this one.
    const auto twin = [&](std::int32_t tag, const char* type, const char* name, std::int32_t drawingTag) {
        r.push_back(Early(tag, type, name, {Bloc("AnnotBloc", {drawingTag}, {0.0, 0.0})}));
    };
    twin(101, "CATTPSText", "FxCATPMI_Text_Text______________.1", 40);
    twin(102, "CATTPSDimension", "FxCATPMI_Dim_LinearSize_________.1", 80);
    twin(103, "CATTPSDimension", "FxCATPMI_Dim_AngularSize________.1", 84);
    twin(104, "CATTPSDimension", "FxCATPMI_Dim_DiameterSize_______.1", 88);
    twin(105, "CATTPSDatum", "FxCATPMI_Datum_Datum____________.1", 42);
    twin(106, "CATTPSTarget", "FxCATPMI_Target_Target__________.1", 48);
    // The tolerance's twin is typed by its first characteristic.
    twin(108, "CATTPSFlatness", "FxCATPMI_Tol_Flatness___________.1", 47);
    // A capture lists twins of its own container, so it uses plain links where Bloc would write
    // local numbers. Only the text, 101, and the tolerance, 108, are in it.
    W::EarlyAttribute listed;
    listed.name = "CaptureBloc";
    listed.links = {101, 108};
    r.push_back(Early(107, "CATTPSCapture", "Top view", {listed, Bloc("CacheCam", {}, {0, 0, 100, 0, 0, 0, 0, 1, 0, 0, 0, 0})}));
    return part.Write();
}

} // namespace

std::vector<unsigned char> CATTest_PmiPlate::Standards()
{
    CATTest_StdContainerWriter w;
    w.Header({{"Version", "1"}});
    w.Marker("_ENM").Count(0).Marker("_TYP").Count(0);
    const std::pair<const char*, double> reals[] = {
        {"DressUp.Symbols.FilledArrow.Length", 3.5},
        {"DressUp.Symbols.FilledArrow.Angle", 30.0},
        {"DressUp.Symbols.ClosedArrow.Length", 3.0},
        {"DressUp.Symbols.ClosedArrow.Angle", 60.0},
        {"DressUp.Symbols.DoubleArrow.Length", 6.0},
        {"DressUp.Symbols.DoubleArrow.Angle", 30.0},
        {"DressUp.Symbols.Circle.Diameter", 2.0},
        {"DressUp.Symbols.FilledCircle.Diameter", 1.0},
        {"DressUp.Symbols.Cross.Length", 2.0},
        {"DressUp.Symbols.WhiteFilledSquare.Length", 2.0},
        {"DressUp.Symbols.Triangle.Length", 2.0},
        {"DressUp.Symbols.WaveArrow.Diameter", 4.0},
        {"Annotation.Text.LeaderGap", 1.5},
        {"Annotation.Text.LeaderVertSpace", 0.5},
        {"Dimension.DIMLTextGap", 0.5},
        {"Dimension.DIMLFrameGap", 1.0},
        {"Dimension.DIMLReversedExtension", 2.0},
        {"Dimension.SYMBReverseLimit", 4.0},
        {"Style.LinearDimension.Default.DimensionLine.LeaderLength", 8.0},
        {"Style.DiameterDimension.Default.DimensionLine.LeaderLength", 6.0},
        {"Style.DimensionsSystem.Default.OffsetLinear", 5.0},
        {"Style.DimensionsSystem.Default.OffsetRadial", 3.0},
    };
    // The two arrow types name symbols sized in the list above: FilledArrow with length 3.5 and
    // angle 30, ClosedArrow with 3.0 and 60.
    const std::pair<const char*, const char*> texts[] = {
        {"Style.Text.Default.Leader.Symbol.ArrowEndType", "FilledArrow"},
        {"Style.Tolerance.Default.Leader.Symbol.ArrowEndType", "ClosedArrow"},
        {"Style.DiameterDimension.Default.DimensionLine.OneSidedLine", "Yes"},
    };
    // The count comes before the nodes and must equal their number, here 22 reals and 3 texts, so
    // 25. Taking it from the arrays keeps it right when a row is added.
    w.Marker("_VAL").Count(static_cast<std::uint32_t>(std::size(reals) + std::size(texts)));
    const std::string root = "drafting:ISO.";
    // The high byte is the type number used in the drawing's attributes, 7 for a real and 0x12,
    // which is 18, for a string. It must change together with the call that writes the value.
    for (const auto& [key, value] : reals) w.ValueNode(root + key, 0).NodeValue(0x0700, 1).F64(value);
    for (const auto& [key, value] : texts) w.ValueNode(root + key, 0).NodeValue(0x1200, 1).String(value);
    w.Marker("_END");
    return w.out.bytes;
}

std::vector<unsigned char> CATTest_PmiPlate::Part()
{
    CgmBRepBuilder builder;
    // Dimension 80 gives the box's first size, 100, so a change here calls for new points and a
    // new value there.
    CATTest_BRepFixtures::AddBox(builder, 100.0, 60.0, 10.0);
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    writer.geometry = builder.Stream();
    writer.specificationContainers["CATPrtCont"] = PartContainer();
    writer.specificationContainers["CATDrwCont"] = DrawingContainer();
    writer.specificationContainers["CATStdCont"] = Standards();
    return writer.Part();
}

} // namespace ferrox::internal::test
