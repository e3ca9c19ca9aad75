// A part with PMI read through the kit's public CAT_Reader: with ReadPMI its
// kit part gets a PMI table fed from the part's annotation views.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gp_Lin.hxx>

#include "kit/Base/Base_LengthUnit.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_PMIGraphicalElement.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_PmiPlate.h"
#include "testsupport/CATTest_ProductWriter.h"
#include "testsupport/CATTest_StdContainerWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox_cat_pmi_table_test {

using namespace ferrox;
using ferrox::internal::test::CATTest_FileWriter;
using ferrox::internal::test::CATTest_OsmContainerWriter;
using ferrox::internal::test::CATTest_PmiPlate;
using ferrox::internal::test::CATTest_ProductWriter;
using ferrox::internal::test::CATTest_StdContainerWriter;
using ferrox::internal::test::CATTest_TempFile;

// What the annotated part holds besides its view in the plane z = 10 and
// the standard "ISO".
struct Annotations {
  // The view's dress-up lists a text "A"; otherwise the view lists nothing.
  bool viewText = true;
  // The text has a leader to (50, 30) with the standard's end symbol.
  bool leader = false;
  // The view lists first a linear dimension from (0, 0) to (100, 0), its
  // extension lines from 20 below with a gap of 1 and an overrun of 2,
  // filled arrows at both ends, the value 100 with one decimal after a
  // diameter symbol and a tolerance of +-0.1, in the early objects' lists
  // the reader takes them from.
  bool dimension = false;
  // The view's texts list a datum feature "A" of character height 2,
  // anchored at its centre (at the origin: a position comes with a
  // part-side twin), and a datum target labelled "A1" over "6".
  bool datums = false;
  // The view's texts list a feature control frame of flatness and position
  // with the cells "0.05", "0.1", "A", "B" and "2X" above it.
  bool tolerance = false;
  // The part's container holds the view's part-side twin (display ratio
  // 1.5), the text's (its stored name, a plane offset of 2) and a capture
  // "Top view" listing the text.
  bool twins = false;
  // The view's texts list a roughness symbol last.
  bool roughness = false;
  // A second view in the plane z = 20 lists the first view's dimension and
  // text again and a text "B" of its own.
  bool secondView = false;
  std::vector<unsigned char> standards = CATTest_StdContainerWriter::Drafting();
};

std::vector<unsigned char> AnnotatedPart(const Annotations& with) {
  using W = CATTest_OsmContainerWriter;
  const auto record = [](std::int32_t tag, const char* type) {
    W::Record r;
    r.kind = 0;
    r.headerFlags = 0x0808;
    r.name = type;
    r.typeName = type;
    r.tag = tag;
    return r;
  };
  W drawing;
  auto view = record(17, "View");
  view.attributes = {{"AbsoluteAxis", 1, {0, 24}, nullptr, {70}}, {"DrwDressUp", 2, {0, 24}, nullptr, {60}}};
  auto axis = record(70, "Axis");
  std::vector<W::Emit> values;
  for (double v : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 10.0}) values.push_back(W::DoubleValue(v));
  axis.attributes = {{"DataBloc", 1, {0x20, 7}, W::ListValue(values)}};
  auto dressUp = record(60, "DrwDressUp");
  if (with.viewText) dressUp.attributes = {{"DrwTextList", 1, {0x20, 24}, nullptr, {40}}};
  auto text = record(40, "DrwText");
  text.attributes = {
      {"RTFString", 1, {0, 18},
       W::StringValue("{{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs3500\\f1\\cf1\\expnd0 A}}}}")},
      {"AnchorPos", 3, {0, 8}, W::IntValue(24)}};
  auto textLeader = record(41, "DrwLeader");
  if (with.leader) {
    text.attributes.push_back({"LeaderList", 4, {0x20, 24}, nullptr, {41}});
    textLeader.attributes = {{"XList", 1, {0x20, 7}, W::ListValue({W::DoubleValue(50.0)})},
                             {"YList", 2, {0x20, 7}, W::ListValue({W::DoubleValue(30.0)})},
                             {"SymbolType", 3, {0, 8}, W::IntValue(-1)}};
  }
  auto standard = record(19, "DrwStandard");
  standard.attributes = {{"StandardName", 1, {0xC0, 18}, W::StringValue("ISO")}};
  drawing.records = {view, axis, dressUp, text, standard};
  if (with.leader) drawing.records.push_back(textLeader);
  if (with.datums) {
    drawing.records[2].attributes[0].links.push_back(42);
    auto feature = record(42, "DrwDatumFeature");
    feature.attributes = {{"SubtextList", 1, {0x20, 24}, nullptr, {43}},
                          {"TextStyle", 2, {0, 24}, nullptr, {45}},
                          {"AnchorPos", 3, {0, 8}, W::IntValue(5)}};
    // A subtext is a drawing text (a type whose links the reader follows).
    auto subtext = record(43, "DrwText");
    subtext.attributes = {{"TextString", 1, {0, 24}, nullptr, {44}}};
    W::Record label;
    label.kind = 2;  // a literal
    label.typeName = "TextString";
    label.name = "TextString";
    label.tag = 44;
    label.literalType = 18;
    label.literalName = "TextString";
    label.literalValue = W::StringValue("A");
    auto style = record(45, "DrwTextStyle");
    style.attributes = {{"CharHeight", 1, {0, 7}, W::DoubleValue(2.0)}};
    drawing.records.insert(drawing.records.end(), {feature, subtext, label, style});
    drawing.records[2].attributes[0].links.push_back(48);
    auto target = record(48, "DrwDatumTarget");
    target.attributes = {{"SubtextList", 1, {0x20, 24}, nullptr, {43, 49}}, {"TextStyle", 2, {0, 24}, nullptr, {45}}};
    auto lower = record(49, "DrwText");
    lower.attributes = {{"TextString", 1, {0, 24}, nullptr, {50}}};
    W::Record size = label;
    size.tag = 50;
    size.literalValue = W::StringValue("6");
    drawing.records.insert(drawing.records.end(), {target, lower, size});
  }
  if (with.tolerance) {
    const auto rich = [](const std::string& text) {
      return W::StringValue("{{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs2500\\f1\\cf1\\expnd0 " +
                            text + "}}}}");
    };
    drawing.records[2].attributes[0].links.push_back(47);
    auto frame = record(47, "DftGDT");
    frame.attributes = {
        {"ToleranceType", 1, {0x20, 8}, W::ListValue({W::IntValue(2), W::IntValue(10)})},
        {"StringList", 2, {0x20, 18}, W::ListValue({rich("0.05"), rich("0.1"), rich("A"), rich("B")})},
        {"UpperText", 3, {0, 18}, rich("2X")}};
    drawing.records.push_back(frame);
  }
  if (with.roughness) {
    drawing.records[2].attributes[0].links.push_back(55);
    drawing.records.push_back(record(55, "DftRough"));
  }
  if (with.secondView) {
    auto second = record(18, "View");
    second.attributes = {{"AbsoluteAxis", 1, {0, 24}, nullptr, {71}}, {"DrwDressUp", 2, {0, 24}, nullptr, {61}}};
    auto secondAxis = record(71, "Axis");
    std::vector<W::Emit> placement;
    for (double v : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 20.0}) placement.push_back(W::DoubleValue(v));
    secondAxis.attributes = {{"DataBloc", 1, {0x20, 7}, W::ListValue(placement)}};
    auto secondDressUp = record(61, "DrwDressUp");
    secondDressUp.attributes = {{"DrwTextList", 1, {0x20, 24}, nullptr, {40, 56}},
                                {"DimensionList", 2, {0x20, 24}, nullptr, {50}}};
    auto own = record(56, "DrwText");
    own.attributes = {
        {"RTFString", 1, {0, 18},
         W::StringValue("{{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs2500\\f1\\cf1\\expnd0 B}}}}")}};
    drawing.records.insert(drawing.records.end(), {second, secondAxis, secondDressUp, own});
  }
  if (with.dimension) {
    drawing.records[2].attributes.push_back({"DimensionList", 2, {0x20, 24}, nullptr, {50}});
    auto linear = record(50, "DrwDimension");
    linear.attributes = {{"DimensionEarly", 1, {0, 24}, nullptr, {51}}};
    const auto early = [](std::int32_t tag, const char* type, std::vector<W::EarlyAttribute> attributes) {
      return CATTest_OsmContainerWriter::EarlyObject(tag, type, type, std::move(attributes));
    };
    const auto attribute = [](const char* name, std::vector<int> integers, std::vector<double> doubles,
                              std::vector<std::optional<std::string>> strings, std::vector<int> moreIntegers,
                              std::vector<std::int32_t> links2 = {}) {
      W::EarlyAttribute a;
      a.name = name;
      a.integers = std::move(integers);
      a.doubles = std::move(doubles);
      a.strings = std::move(strings);
      a.moreIntegers = std::move(moreIntegers);
      a.links2 = std::move(links2);
      return a;
    };
    drawing.records.push_back(linear);
    // Placement 1, no flip; kind 0, its lines and its value in 52 and 53.
    drawing.records.push_back(early(51, "CATDrwDimensionEarly",
                                    {attribute("DimStyle", {}, {}, {}, {0, 0, 2, 1}),
                                     attribute("DimInst", {0}, {}, {}, {}, {52, 53})}));
    // P1, P2, -, E1, E2, -, the value; symbols 3 and 3, layout 0, mode 0;
    // gaps 1 and overruns 2.
    drawing.records.push_back(early(
        52, "CATDrwDimLinesEarly",
        {attribute("DimMath", {}, {0, 0, 100, 0, 0, 0, 0, -20, 100, -20, 0, 0, 100}, {}, {}),
         attribute("DimLine", {}, {0, 0, 0, 0, 0, 0, 0, 0}, {}, {3, 3, 0, 0}),
         attribute("ExtensionLine", {}, {0, 0, 0, 1, 1, 2, 2}, {}, {})}));
    // Font size 3.5, precision 0.1, the prefix "<DIAMETER>", millimetres;
    // tolerance kind 1 of +0.1 and -0.1.
    drawing.records.push_back(early(
        53, "CATDrwDimValueEarly",
        {attribute("DimValCompMain", {}, {3.5, 0.1}, {"", "", "", "", "", "<DIAMETER>", ""}, {0, 1, 1, 1}),
         attribute("DimTolMain", {}, {0.1, -0.1}, {}, {0, 0, 1})}));
  }

  CATTest_FileWriter writer;
  if (with.twins) {
    W part;
    // A twin's first early attribute links the drawing object it stands
    // for; the view's holds no values, the text's the plane offset's two
    // parts. The view's second attribute holds its display ratio.
    const auto twin = CATTest_OsmContainerWriter::EarlyObject;
    const auto attribute = [](const char* name, std::vector<std::int32_t> localLinks, std::vector<double> doubles) {
      W::EarlyAttribute a;
      a.name = name;
      a.localLinks = std::move(localLinks);
      a.doubles = std::move(doubles);
      return a;
    };
    part.records = {
        twin(100, "CATTPSView", "View.1", {attribute("ViewBloc", {17}, {}), attribute("DisplayRatioBloc", {}, {1.5})}),
        twin(101, "CATTPSText", "FxCATPMI_Text_Text______________.1", {attribute("AnnotBloc", {40}, {2.0, 0.0})})};
    // The capture "Top view" lists the text's twin; its camera: the point
    // (0, 0, 100), the direction (0, 1, 0) and the second point (0, 0, 0).
    W::EarlyAttribute listed;
    listed.name = "CaptureBloc";
    listed.links = {101};
    part.records.push_back(twin(102, "CATTPSCapture", "Top view",
                                {listed, attribute("CacheCam", {}, {0, 0, 100, 0, 0, 0, 0, 1, 0, 0, 0, 0})}));
    writer.specificationContainers["CATPrtCont"] = part.Write();
  }
  writer.symbols = CATTest_FileWriter::PartSymbols();
  writer.linkNumbers = {1, 2, 3};
  writer.specificationContainers["CATDrwCont"] = drawing.Write();
  writer.specificationContainers["CATStdCont"] = with.standards;
  return writer.Part();
}

ModelData_Part Read(const CATTest_TempFile& file, bool readPMI, Base_LengthUnit unit = Base_LU_Millimeters) {
  CAT_ReaderParameters parameters;
  parameters.SetReadPMI(readPMI);
  parameters.SetLengthUnit(unit);
  CAT_Reader reader(parameters);
  EXPECT_TRUE(reader.ReadFile(file.Path()));
  ModelData_Model model;
  EXPECT_TRUE(reader.Transfer(model));
  ModelData_Model::ElementIterator roots(model);
  return roots.HasNext() ? ModelData_Part(roots.Next()) : ModelData_Part();
}

// The PMI tables of the part holding the annotations, read with ReadPMI.
std::vector<ModelData_PMITable> ReadTables(const Annotations& with, const std::string& fileName) {
  const CATTest_TempFile file(AnnotatedPart(with), fileName);
  return Read(file, true).PMI();
}

TEST(CATReaderPMI, ReadPMIGivesThePartItsTable) {
  const CATTest_TempFile file(AnnotatedPart({}), "Annotated.CATPart");
  const ModelData_Part withPMI = Read(file, true);
  ASSERT_FALSE(withPMI.IsNull());
  const auto tables = withPMI.PMI();
  ASSERT_EQ(tables.size(), 1u);
  const auto data = tables[0].Data();
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].Type(), ModelData_PMIT_Text);
  ASSERT_EQ(tables[0].Planes().size(), 1u);
  EXPECT_NEAR(tables[0].Planes()[0].Placement().Location().Z(), 10.0, 1e-12);
  EXPECT_FALSE(data[0].GraphicalElement().IsEmpty());

  EXPECT_TRUE(Read(file, false).PMI().empty());

  // A view that lists nothing still gives a table, with nothing in it.
  const CATTest_TempFile empty(AnnotatedPart({.viewText = false}), "EmptyView.CATPart");
  const auto emptyTables = Read(empty, true).PMI();
  ASSERT_EQ(emptyTables.size(), 1u);
  EXPECT_TRUE(emptyTables[0].Entries().empty());
}

// The standard "drafting:ISO" with filled arrows 3.5 long and 30 degrees
// open, and text leaders ending in them.
std::vector<unsigned char> ArrowStandard() {
  CATTest_StdContainerWriter w;
  w.Header({{"Version", "1"}});
  w.Marker("_ENM").Count(0).Marker("_TYP").Count(0);
  w.Marker("_VAL").Count(3);
  w.ValueNode("drafting:ISO.DressUp.Symbols.FilledArrow.Length", 0).NodeValue(0x0700, 1).F64(3.5);
  w.ValueNode("drafting:ISO.DressUp.Symbols.FilledArrow.Angle", 0).NodeValue(0x0700, 1).F64(30.0);
  w.ValueNode("drafting:ISO.Style.Text.Default.Leader.Symbol.ArrowEndType", 0).NodeValue(0x1200, 1).String("FilledArrow");
  w.Marker("_END");
  return w.out.bytes;
}

// A part placed by a product gets its table the same way.
TEST(CATReaderPMI, APartOfAProductGetsItsTable) {
  const CATTest_TempFile part(AnnotatedPart({}), "Annotated.CATPart");
  const CATTest_TempFile product(
      CATTest_ProductWriter::Product("Top.CATProduct",
                                     {{"Annotated.1", "CATPart", part.Path(), CATTest_ProductWriter::Translation(0, 0, 0)}}),
      "Top.CATProduct");
  for (const bool readPMI : {true, false}) {
    CAT_ReaderParameters parameters;
    parameters.SetReadPMI(readPMI);
    CAT_Reader reader(parameters);
    ASSERT_TRUE(reader.ReadFile(product.Path()));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    ModelData_Model::ElementIterator roots(model);
    ASSERT_TRUE(roots.HasNext());
    const auto instances = ModelData_Assembly(roots.Next()).Instances();
    ASSERT_EQ(instances.size(), 1u);
    const ModelData_SceneGraphElement placed = instances[0].Reference();
    ASSERT_EQ(placed.TypeId(), ModelData_TI_Part);
    const auto tables = ModelData_Part(placed).PMI();
    ASSERT_EQ(tables.size(), readPMI ? 1u : 0u);
    if (readPMI) {
      ASSERT_EQ(tables[0].Data().size(), 1u);
      EXPECT_EQ(tables[0].Data()[0].Type(), ModelData_PMIT_Text);
    }
  }
}

TEST(CATReaderPMI, AToleranceIsAFeatureControlFrame) {
  const auto tables = ReadTables({.tolerance = true}, "Frame.CATPart");
  ASSERT_EQ(tables.size(), 1u);
  const auto data = tables[0].Data();
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1].Type(), ModelData_PMIT_GeometricTolerance);
  std::vector<Base_UTF16String> texts;
  std::vector<int> symbols;
  for (const auto& component : data[1].GraphicalElement().Components()) {
    using Element = ModelData_PMIGraphicalElement;
    if (const auto* text = std::get_if<Element::Text>(&component)) texts.push_back(text->text);
    if (const auto* symbol = std::get_if<Element::Symbol>(&component)) symbols.push_back(symbol->code);
  }
  for (const char* cell : {"0.05", "0.1", "A", "B", "2X"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), Base_UTF16String(cell)), texts.end()) << cell;
  EXPECT_EQ(symbols, (std::vector<int>{ModelData_PMISymbolComponentImpl::Flatness,
                                       ModelData_PMISymbolComponentImpl::Position}));
}

// Everything together: the elements in the views' order, dimensions first,
// each after its plane, then the saved view.
TEST(CATReaderPMI, AnnotatedPlateGivesItsElementsInViewOrder) {
  const auto tables = ReadTables({.leader = true,
                                  .dimension = true,
                                  .datums = true,
                                  .tolerance = true,
                                  .twins = true,
                                  .roughness = true,
                                  .secondView = true,
                                  .standards = ArrowStandard()},
                                 "Plate.CATPart");
  ASSERT_EQ(tables.size(), 1u);
  const auto entries = tables[0].Entries();
  // The roughness gives nothing; the second view adds only its own text,
  // on its own plane.
  const ModelData_PMIType types[] = {ModelData_PMIT_Dimension, ModelData_PMIT_Text,
                                     ModelData_PMIT_Datum,     ModelData_PMIT_Datum,
                                     ModelData_PMIT_GeometricTolerance, ModelData_PMIT_Text};
  ASSERT_EQ(entries.size(), 2 * std::size(types) + 1);
  for (std::size_t i = 0; i < std::size(types); ++i) {
    EXPECT_TRUE(std::holds_alternative<ModelData_PMIPlane>(entries[2 * i])) << i;
    const auto* data = std::get_if<ModelData_PMIData>(&entries[2 * i + 1]);
    ASSERT_NE(data, nullptr) << i;
    EXPECT_EQ(data->Type(), types[i]) << i;
  }
  EXPECT_NEAR(std::get<ModelData_PMIPlane>(entries[10]).Placement().Location().Z(), 20.0, 1e-12);
  const auto* view = std::get_if<ModelData_PMISavedView>(&entries.back());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Name(), Base_UTF16String("Top view"));
}

// The part-side twins give the view's display ratio and the text's name and
// plane offset; the capture becomes a saved view of the text.
TEST(CATReaderPMI, PartSideTwinsGiveRatioNameOffsetAndSavedView) {
  const auto height = [](const ModelData_PMIData& data) {
    for (const auto& component : data.GraphicalElement().Components())
      if (const auto* text = std::get_if<ModelData_PMIGraphicalElement::Text>(&component)) return text->height;
    return 0.0;
  };
  const auto plainTables = ReadTables({}, "Plain.CATPart");
  const auto tables = ReadTables({.twins = true}, "Twinned.CATPart");
  ASSERT_EQ(plainTables.size(), 1u);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].Data().size(), 1u);
  const ModelData_PMIData text = tables[0].Data()[0];
  EXPECT_EQ(text.Name(), Base_UTF16String("Text.1"));
  EXPECT_NEAR(tables[0].Planes()[0].Placement().Location().Z(), 12.0, 1e-12);
  ASSERT_GT(height(plainTables[0].Data()[0]), 0.0);
  EXPECT_NEAR(height(text) / height(plainTables[0].Data()[0]), 1.5, 1e-9);
  const auto views = tables[0].Views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].Name(), Base_UTF16String("Top view"));
  EXPECT_NEAR(views[0].Camera().FirstPoint().Z(), 100.0, 1e-12);
  EXPECT_NEAR(views[0].Camera().Direction().Y(), 1.0, 1e-12);
  ASSERT_EQ(views[0].GraphicalElements().size(), 1u);
  EXPECT_EQ(views[0].GraphicalElements()[0], text.GraphicalElement());
}

TEST(CATReaderPMI, ATextLeaderEndsInTheStandardsArrow) {
  // The leader's symbol -1 takes the text leaders' filled arrow, sized by
  // the standard: a filled triangle with its tip at (50, 30) on the view's
  // plane, 3.5 long.
  const auto tables = ReadTables({.leader = true, .standards = ArrowStandard()}, "Leader.CATPart");
  ASSERT_EQ(tables.size(), 1u);
  const auto data = tables[0].Data();
  ASSERT_EQ(data.size(), 1u);
  int heads = 0;
  for (const auto& component : data[0].GraphicalElement().Components()) {
    const auto* head = std::get_if<ModelData_PMIGraphicalElement::Triangle>(&component);
    if (head == nullptr) continue;
    const gp_Pnt tip(50.0, 30.0, 10.0);
    double nearest = 1e300, farthest = 0.0;
    for (const auto& corner : head->corners) {
      nearest = std::min(nearest, corner.Point().Distance(tip));
      farthest = std::max(farthest, corner.Point().Distance(tip));
    }
    EXPECT_LT(nearest, 1e-9);
    EXPECT_NEAR(farthest, 3.5, 1e-9);
    ++heads;
  }
  EXPECT_EQ(heads, 1);
}

TEST(CATReaderPMI, ADimensionIsDrawnFromItsStoredLists) {
  const auto tables = ReadTables({.dimension = true, .standards = ArrowStandard()}, "Dimension.CATPart");
  ASSERT_EQ(tables.size(), 1u);
  const auto data = tables[0].Data();
  // The dimension before the text.
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].Type(), ModelData_PMIT_Dimension);
  EXPECT_EQ(data[1].Type(), ModelData_PMIT_Text);
  int heads = 0;
  bool value = false, tolerance = false, diameter = false, extension1 = false, extension2 = false;
  for (const auto& component : data[0].GraphicalElement().Components()) {
    using Element = ModelData_PMIGraphicalElement;
    if (const auto* head = std::get_if<Element::Triangle>(&component)) {
      // The tip at P1 or P2, the wings 3.5 from it.
      const gp_Pnt tip = head->corners[1].Point();
      EXPECT_NEAR(std::min(tip.Distance(gp_Pnt(0, 0, 10)), tip.Distance(gp_Pnt(100, 0, 10))), 0.0, 1e-9);
      EXPECT_NEAR(head->corners[0].Point().Distance(tip), 3.5, 1e-9);
      ++heads;
    } else if (const auto* text = std::get_if<Element::Text>(&component)) {
      value = value || text->text == Base_UTF16String("100.0");
      tolerance = tolerance || text->text == Base_UTF16String(u"\u00B10.1");
    } else if (const auto* symbol = std::get_if<Element::Symbol>(&component)) {
      diameter = diameter || symbol->code == ModelData_PMISymbolComponentImpl::Diameter;
    } else if (const auto* line = std::get_if<Element::Polyline>(&component); line && line->points.size() == 2) {
      const auto is = [&](double x) {
        return line->points[0].Point().Distance(gp_Pnt(x, -19, 10)) < 1e-9 &&
               line->points[1].Point().Distance(gp_Pnt(x, 2, 10)) < 1e-9;
      };
      extension1 = extension1 || is(0.0);
      extension2 = extension2 || is(100.0);
    }
  }
  EXPECT_EQ(heads, 2);
  EXPECT_TRUE(value);
  EXPECT_TRUE(tolerance);
  EXPECT_TRUE(diameter);
  EXPECT_TRUE(extension1);
  EXPECT_TRUE(extension2);
}

TEST(CATReaderPMI, DatumsAreALabelInASquareAndASplitCircle) {
  const auto tables = ReadTables({.datums = true, .standards = ArrowStandard()}, "Datum.CATPart");
  ASSERT_EQ(tables.size(), 1u);
  const auto data = tables[0].Data();
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[1].Type(), ModelData_PMIT_Datum);
  EXPECT_EQ(data[2].Type(), ModelData_PMIT_Datum);
  // Character height 2 at ratio 1: a square of side 4 about the origin, the
  // label "A" inside it.
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  bool label = false;
  for (const auto& component : data[1].GraphicalElement().Components()) {
    using Element = ModelData_PMIGraphicalElement;
    if (const auto* line = std::get_if<Element::Polyline>(&component)) {
      for (const auto& p : line->points) {
        xmin = std::min(xmin, p.X());
        xmax = std::max(xmax, p.X());
        ymin = std::min(ymin, p.Y());
        ymax = std::max(ymax, p.Y());
        EXPECT_NEAR(p.Z(), 10.0, 1e-12);
      }
    } else if (const auto* text = std::get_if<Element::Text>(&component)) {
      label = text->text == Base_UTF16String("A");
    }
  }
  EXPECT_NEAR(xmax - xmin, 4.0, 1e-9);
  EXPECT_NEAR(ymax - ymin, 4.0, 1e-9);
  EXPECT_NEAR((xmin + xmax) / 2.0, 0.0, 1e-9);
  EXPECT_NEAR((ymin + ymax) / 2.0, 0.0, 1e-9);
  EXPECT_TRUE(label);

  // The target: a circle of radius 1.75 x 2 split by a line, "A" above its
  // centre and "6" below.
  int circles = 0;
  double centre = std::nan(""), above = std::nan(""), below = std::nan("");
  for (const auto& component : data[2].GraphicalElement().Components()) {
    using Element = ModelData_PMIGraphicalElement;
    if (const auto* arc = std::get_if<Element::Arc>(&component)) {
      EXPECT_NEAR(arc->radius, 3.5, 1e-9);
      centre = arc->centre.Y();
      ++circles;
    } else if (const auto* text = std::get_if<Element::Text>(&component)) {
      (text->text == Base_UTF16String("A") ? above : below) = text->position.Y();
    }
  }
  EXPECT_EQ(circles, 1);
  EXPECT_GT(above, centre);
  EXPECT_LT(below, centre);
}

// What a table says in model units (every point coordinate, radius, text
// and symbol height, plane origin and camera point) and what it says
// besides (entry kinds, element types, counts, directions, angles, texts and
// symbol codes), in the table's order.
struct Readout {
  std::vector<double> lengths;
  std::vector<double> others;
  std::vector<std::string> words;

  void Point(const ModelData_Point& p) { lengths.insert(lengths.end(), {p.X(), p.Y(), p.Z()}); }
  void Direction(const ModelData_Direction& d) { others.insert(others.end(), {d.X(), d.Y(), d.Z()}); }
  void Plane(const ModelData_PMIPlane& plane) {
    const ModelData_Axis3Placement placement = plane.Placement();
    Point(placement.Location());
    Direction(placement.Axis());
    Direction(placement.XDirection());
  }
  void Element(const ModelData_PMIGraphicalElement& element) {
    using E = ModelData_PMIGraphicalElement;
    Plane(element.Plane());
    others.push_back(static_cast<double>(element.Components().size()));
    for (const E::Component& component : element.Components()) {
      others.push_back(static_cast<double>(component.index()));
      if (const auto* line = std::get_if<E::Polyline>(&component)) {
        others.push_back(static_cast<double>(line->points.size()));
        for (const auto& p : line->points) Point(p);
      } else if (const auto* arc = std::get_if<E::Arc>(&component)) {
        Point(arc->centre);
        lengths.push_back(arc->radius);
        others.insert(others.end(), {arc->startAngle, arc->endAngle, arc->filled ? 1.0 : 0.0});
      } else if (const auto* triangle = std::get_if<E::Triangle>(&component)) {
        for (const auto& p : triangle->corners) Point(p);
      } else if (const auto* text = std::get_if<E::Text>(&component)) {
        Point(text->position);
        lengths.push_back(text->height);
        words.push_back(text->text.ToUTF8().String());
      } else if (const auto* symbol = std::get_if<E::Symbol>(&component)) {
        Point(symbol->position);
        lengths.push_back(symbol->height);
        others.push_back(symbol->code);
      }
    }
  }

  explicit Readout(const ModelData_PMITable& table) {
    for (const auto& entry : table.Entries()) {
      others.push_back(static_cast<double>(entry.index()));
      if (const auto* plane = std::get_if<ModelData_PMIPlane>(&entry)) {
        Plane(*plane);
      } else if (const auto* data = std::get_if<ModelData_PMIData>(&entry)) {
        others.push_back(data->Type());
        words.push_back(data->Name().ToUTF8().String());
        Element(data->GraphicalElement());
      } else if (const auto* view = std::get_if<ModelData_PMISavedView>(&entry)) {
        Point(view->Camera().FirstPoint());
        Point(view->Camera().SecondPoint());
        Direction(view->Camera().Direction());
        words.push_back(view->Name().ToUTF8().String());
        for (const auto& element : view->GraphicalElements()) Element(element);
      }
    }
  }
};

// The PMI comes in the length unit asked for, like the part's geometry: in
// metres every length of the text with its leader, the linear dimension,
// their planes and the saved view's camera is a thousandth of what it is in
// millimetres; everything else is the same.
TEST(CATReaderPMI, PMIComesInTheLengthUnitAskedFor) {
  const CATTest_TempFile file(
      AnnotatedPart({.leader = true, .dimension = true, .twins = true, .standards = ArrowStandard()}),
      "Units.CATPart");
  const auto millimetreTables = Read(file, true).PMI();
  const auto metreTables = Read(file, true, Base_LU_Meters).PMI();
  ASSERT_EQ(millimetreTables.size(), 1u);
  ASSERT_EQ(metreTables.size(), 1u);
  const Readout millimetres(millimetreTables[0]);
  const Readout metres(metreTables[0]);
  // Plane, dimension, plane, text, saved view.
  ASSERT_EQ(millimetreTables[0].Entries().size(), 5u);
  ASSERT_EQ(metreTables[0].Entries().size(), 5u);
  EXPECT_EQ(metres.others, millimetres.others);
  EXPECT_EQ(metres.words, millimetres.words);
  ASSERT_EQ(metres.lengths.size(), millimetres.lengths.size());
  int nonZero = 0;
  for (std::size_t i = 0; i < millimetres.lengths.size(); ++i) {
    const double mm = millimetres.lengths[i];
    EXPECT_LE(std::abs(metres.lengths[i] * 1000.0 - mm), 1e-12 * std::abs(mm)) << i << ": " << mm;
    nonZero += mm != 0.0;
  }
  // The far ends: the dimension's P2 at x = 100, the view's plane at z = 10
  // (12 for the text's offset) and the camera at z = 100.
  EXPECT_GT(nonZero, 20);
  EXPECT_NEAR(metreTables[0].Planes()[0].Placement().Location().Z(), 0.010, 1e-15);
  EXPECT_NEAR(metreTables[0].Views()[0].Camera().FirstPoint().Z(), 0.100, 1e-15);
  // The saved view shows the metre table's own text element.
  ASSERT_EQ(metreTables[0].Views()[0].GraphicalElements().size(), 1u);
  EXPECT_EQ(metreTables[0].Views()[0].GraphicalElements()[0], metreTables[0].Data()[1].GraphicalElement());
  EXPECT_EQ(metreTables[0].Data()[1].GraphicalElement().Plane(), metreTables[0].Planes()[1]);
}

// The components of one kind in an element.
template <class Kind>
std::vector<Kind> All(const ModelData_PMIData& data) {
  std::vector<Kind> found;
  for (const auto& component : data.GraphicalElement().Components())
    if (const auto* kind = std::get_if<Kind>(&component)) found.push_back(*kind);
  return found;
}

const ModelData_PMIGraphicalElement::Text* FindText(const std::vector<ModelData_PMIGraphicalElement::Text>& texts,
                                                    const char16_t* text) {
  for (const auto& t : texts)
    if (t.text == Base_UTF16String(text)) return &t;
  return nullptr;
}

// Whether a polyline of the element has a point within 1e-9 of p.
bool Passes(const ModelData_PMIData& data, const gp_Pnt& p) {
  for (const auto& line : All<ModelData_PMIGraphicalElement::Polyline>(data))
    for (const auto& q : line.points)
      if (q.Point().Distance(p) < 1e-9) return true;
  return false;
}

// The written plate read end to end: its body, then its PMI table in view
// order with the names from the keys, the planes, the saved view and the
// figures drawn to the file's standard at the view's display ratio 1.5.
TEST(CATReaderPMI, PlateGivesItsPMIEndToEnd) {
  using E = ModelData_PMIGraphicalElement;
  const CATTest_TempFile file(CATTest_PmiPlate::Part(), "Plate.CATPart");
  EXPECT_TRUE(Read(file, false).PMI().empty());
  const ModelData_Part part = Read(file, true);
  ASSERT_FALSE(part.IsNull());
  const auto bodies = part.BRepRepresentation().Roots();
  ASSERT_EQ(bodies.size(), 1u);
  GProp_GProps properties;
  BRepGProp::VolumeProperties(bodies[0].Shape(), properties);
  EXPECT_NEAR(properties.Mass(), 60000.0, 60000.0 * 1e-6);

  const auto tables = part.PMI();
  ASSERT_EQ(tables.size(), 1u);
  const auto entries = tables[0].Entries();
  // Eight elements, each after its plane, then the saved view: the
  // roughness gives none, and view 2 adds only its own text.
  const std::pair<ModelData_PMIType, const char*> expected[] = {
      {ModelData_PMIT_Dimension, "Linear Size.1"},  {ModelData_PMIT_Dimension, "Angular Size.1"},
      {ModelData_PMIT_Dimension, "Diameter Size.1"}, {ModelData_PMIT_Text, "Text.1"},
      {ModelData_PMIT_GeometricTolerance, "Flatness.1"}, {ModelData_PMIT_Datum, "Datum Feature.1"},
      {ModelData_PMIT_Datum, "Datum Target.1"},       {ModelData_PMIT_Text, ""}};
  ASSERT_EQ(entries.size(), 2 * std::size(expected) + 1);
  std::vector<ModelData_PMIData> data;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto* plane = std::get_if<ModelData_PMIPlane>(&entries[2 * i]);
    ASSERT_NE(plane, nullptr) << i;
    const ModelData_Axis3Placement placement = plane->Placement();
    EXPECT_NEAR(placement.Location().Point().Distance(gp_Pnt(0, 0, i + 1 < std::size(expected) ? 10.0 : 20.0)), 0.0, 1e-12)
        << i;
    EXPECT_NEAR(placement.Axis().Z(), 1.0, 1e-12) << i;
    EXPECT_NEAR(placement.XDirection().X(), 1.0, 1e-12) << i;
    const auto* element = std::get_if<ModelData_PMIData>(&entries[2 * i + 1]);
    ASSERT_NE(element, nullptr) << i;
    EXPECT_EQ(element->Type(), expected[i].first) << i;
    EXPECT_EQ(element->Name(), Base_UTF16String(expected[i].second)) << i;
    EXPECT_FALSE(element->GraphicalElement().IsEmpty()) << i;
    EXPECT_EQ(element->GraphicalElement().Plane(), *plane) << i;
    data.push_back(*element);
  }
  const auto* view = std::get_if<ModelData_PMISavedView>(&entries.back());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Name(), Base_UTF16String("Top view"));
  EXPECT_NEAR(view->Camera().FirstPoint().Point().Distance(gp_Pnt(0, 0, 100)), 0.0, 1e-12);
  EXPECT_NEAR(view->Camera().SecondPoint().Point().Distance(gp_Pnt(0, 0, 0)), 0.0, 1e-12);
  EXPECT_NEAR(view->Camera().Direction().Y(), 1.0, 1e-12);
  // The text's and the tolerance's elements, through their twins.
  ASSERT_EQ(view->GraphicalElements().size(), 2u);
  EXPECT_EQ(view->GraphicalElements()[0], data[3].GraphicalElement());
  EXPECT_EQ(view->GraphicalElements()[1], data[4].GraphicalElement());

  // The linear dimension: filled heads 3.5 x 1.5 long, 30 degrees open,
  // their tips at P1 and P2; extension lines from E + 1 x 1.5 to P + 2 x
  // 1.5; "100.0" after the diameter symbol, and the tolerance.
  const double ratio = 1.5;
  const auto heads = All<E::Triangle>(data[0]);
  ASSERT_EQ(heads.size(), 2u);
  for (const auto& head : heads) {
    const gp_Pnt tip = head.corners[1].Point();
    EXPECT_NEAR(std::min(tip.Distance(gp_Pnt(0, 0, 10)), tip.Distance(gp_Pnt(100, 0, 10))), 0.0, 1e-9);
    EXPECT_NEAR(head.corners[0].Point().Distance(tip), 3.5 * ratio, 1e-9);
    EXPECT_NEAR(head.corners[2].Point().Distance(tip), 3.5 * ratio, 1e-9);
    EXPECT_NEAR(head.corners[0].Point().Distance(head.corners[2].Point()),
                2.0 * 3.5 * ratio * std::sin(15.0 * M_PI / 180.0), 1e-9);
  }
  for (const double x : {0.0, 100.0}) {
    bool extension = false;
    for (const auto& line : All<E::Polyline>(data[0]))
      extension = extension || (line.points.size() == 2 &&
                                line.points[0].Point().Distance(gp_Pnt(x, -20 + 1 * ratio, 10)) < 1e-9 &&
                                line.points[1].Point().Distance(gp_Pnt(x, 2 * ratio, 10)) < 1e-9);
    EXPECT_TRUE(extension) << x;
  }
  const auto linearTexts = All<E::Text>(data[0]);
  const auto* value = FindText(linearTexts, u"100.0");
  ASSERT_NE(value, nullptr);
  EXPECT_NE(FindText(linearTexts, u"\u00B10.1"), nullptr);
  const auto symbols = All<E::Symbol>(data[0]);
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].code, ModelData_PMISymbolComponentImpl::Diameter);
  EXPECT_LT(symbols[0].position.X(), value->position.X());

  // The angular dimension: an arc about the vertex through P1, 30 degrees.
  const auto arcs = All<E::Arc>(data[1]);
  ASSERT_FALSE(arcs.empty());
  EXPECT_NEAR(arcs[0].centre.Point().Distance(gp_Pnt(20, 40, 10)), 0.0, 1e-9);
  EXPECT_NEAR(arcs[0].radius, 30.0, 1e-9);
  bool degrees = false;
  for (const auto& text : All<E::Text>(data[1])) degrees = degrees || text.text.ToUTF8().String().find("30") == 0;
  EXPECT_TRUE(degrees);
  // The diameter dimension's full line from P1 to P2.
  EXPECT_TRUE(Passes(data[2], gp_Pnt(70, 30, 10)));
  EXPECT_TRUE(Passes(data[2], gp_Pnt(90, 30, 10)));

  // The text: two lines one pitch apart, its leader ending in a filled
  // arrow at (50, 30).
  const auto lines = All<E::Text>(data[3]);
  const auto* first = FindText(lines, u"NOTE 1");
  const auto* second = FindText(lines, u"SEE SPEC");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const double catiaSize = 3.5 * ratio;
  const double padding = 0.2 * BasePMIG_TextHelper::AdaptToOCCFontHeight(catiaSize);
  EXPECT_NEAR(first->position.Y() - second->position.Y(), 2.0 * padding + catiaSize, 1e-9);
  const auto arrow = All<E::Triangle>(data[3]);
  ASSERT_EQ(arrow.size(), 1u);
  EXPECT_NEAR(arrow[0].corners[1].Point().Distance(gp_Pnt(50, 30, 10)), 0.0, 1e-9);
  EXPECT_NEAR(arrow[0].corners[0].Point().Distance(gp_Pnt(50, 30, 10)), 3.5 * ratio, 1e-9);

  // The frame: its symbols and cells, "2X" above them, the closed arrow at
  // the leader's end (lines, no filled head).
  const auto cells = All<E::Text>(data[4]);
  const auto* upper = FindText(cells, u"2X");
  ASSERT_NE(upper, nullptr);
  for (const char16_t* cell : {u"0.05", u"0.1", u"A", u"B"}) {
    const auto* found = FindText(cells, cell);
    ASSERT_NE(found, nullptr);
    EXPECT_GT(upper->position.Y(), found->position.Y());
  }
  std::vector<int> codes;
  for (const auto& symbol : All<E::Symbol>(data[4])) codes.push_back(symbol.code);
  EXPECT_EQ(codes, (std::vector<int>{ModelData_PMISymbolComponentImpl::Flatness,
                                     ModelData_PMISymbolComponentImpl::Position}));
  // Two rows: flatness and 0.05 above position, 0.1, A and B.
  const double secondRow = FindText(cells, u"0.1")->position.Y();
  EXPECT_GT(FindText(cells, u"0.05")->position.Y(), secondRow);
  EXPECT_NEAR(FindText(cells, u"A")->position.Y(), secondRow, 1e-9);
  EXPECT_NEAR(FindText(cells, u"B")->position.Y(), secondRow, 1e-9);
  // The closed arrow: no filled head, two wings 3 x 1.5 from the tip at
  // (80, 55), 60 degrees apart, and the line closing them.
  EXPECT_TRUE(All<E::Triangle>(data[4]).empty());
  const gp_Pnt tip(80, 55, 10);
  std::vector<gp_Pnt> wings;
  std::vector<E::Polyline> pieces;
  std::vector<std::array<double, 4>> cellBoxes;
  for (const auto& line : All<E::Polyline>(data[4])) {
    if (line.points.size() == 5) {
      double box[4] = {1e300, -1e300, 1e300, -1e300};
      for (const auto& p : line.points) {
        box[0] = std::min(box[0], p.X());
        box[1] = std::max(box[1], p.X());
        box[2] = std::min(box[2], p.Y());
        box[3] = std::max(box[3], p.Y());
      }
      cellBoxes.push_back({box[0], box[1], box[2], box[3]});
    } else if (line.points.size() == 2 && line.points[0].Point().Distance(tip) < 1e-9) {
      wings.push_back(line.points[1].Point());
    } else if (line.points.size() == 2) {
      pieces.push_back(line);
    }
  }
  ASSERT_EQ(cellBoxes.size(), 6u);
  ASSERT_EQ(wings.size(), 2u);
  for (const auto& wing : wings) EXPECT_NEAR(wing.Distance(tip), 3.0 * ratio, 1e-9);
  EXPECT_NEAR(wings[0].Distance(wings[1]), 2.0 * 3.0 * ratio * std::sin(M_PI / 6.0), 1e-9);
  // The leader at anchor 3 leaves from the bottom-right corner of frame 0,
  // the first row (a symbol cell as wide as the row is high, a text height
  // and two quarters, then the cell of "0.05"), with its unscaled tail of 5.0
  // to the right. The second row is wider than that, so the tail lies on its
  // top edge, and a piece on a box edge is left out as lying on the frame.
  // The leader line runs from the arrow's base to the tail's end, all of it
  // outside the frame's cells.
  const double height = BasePMIG_TextHelper::AdaptToOCCFontHeight(2.5 * ratio);
  const double row = 1.5 * height;
  const gp_Pnt corner(row + BasePMIG_TextHelper::SimpleTextLength(Base_UTF16String(u"0.05"), height) + height / 2.0,
                      -row, 10);
  const gp_Pnt tailEnd(corner.X() + 5.0, corner.Y(), 10);
  double secondRowEnd = -1e300;
  for (const auto& box : cellBoxes)
    if (std::abs(box[3] - corner.Y()) < 1e-9) secondRowEnd = std::max(secondRowEnd, box[1]);
  EXPECT_GT(secondRowEnd, tailEnd.X());
  const gp_Pnt base((wings[0].XYZ() + wings[1].XYZ()) / 2.0);
  // Besides the line closing the arrow.
  const auto closing = [&](const gp_Pnt& p) { return p.Distance(wings[0]) < 1e-9 || p.Distance(wings[1]) < 1e-9; };
  std::erase_if(pieces, [&](const E::Polyline& piece) {
    return closing(piece.points[0].Point()) && closing(piece.points[1].Point());
  });
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_LT(pieces[0].points[0].Point().Distance(base), 1e-9);
  EXPECT_LT(pieces[0].points[1].Point().Distance(tailEnd), 1e-9);
  const gp_Pnt middle((base.XYZ() + tailEnd.XYZ()) / 2.0);
  for (const auto& box : cellBoxes)
    EXPECT_FALSE(middle.X() >= box[0] && middle.X() <= box[1] && middle.Y() >= box[2] && middle.Y() <= box[3]);

  // The datum feature: a square of side 2 x 2 x 1.5 about (-20, 10), its
  // leader starting 3 from the centre towards (0, 10).
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (const auto& line : All<E::Polyline>(data[5]))
    if (line.points.size() > 2)
      for (const auto& p : line.points) {
        xmin = std::min(xmin, p.X());
        xmax = std::max(xmax, p.X());
        ymin = std::min(ymin, p.Y());
        ymax = std::max(ymax, p.Y());
      }
  EXPECT_NEAR(xmax - xmin, 6.0, 1e-9);
  EXPECT_NEAR(ymax - ymin, 6.0, 1e-9);
  EXPECT_NEAR((xmin + xmax) / 2.0, -20.0, 1e-9);
  EXPECT_NEAR((ymin + ymax) / 2.0, 10.0, 1e-9);
  EXPECT_TRUE(Passes(data[5], gp_Pnt(-17, 10, 10)));
  EXPECT_NE(FindText(All<E::Text>(data[5]), u"A"), nullptr);

  // The datum target: a circle of radius 1.75 x 1 x 1.5, "A1" above its
  // centre and the diameter 6 below.
  const auto circles = All<E::Arc>(data[6]);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(circles[0].radius, 1.75 * 1.0 * ratio, 1e-9);
  const auto labels = All<E::Text>(data[6]);
  const auto* a1 = FindText(labels, u"A1");
  const auto* size = FindText(labels, u"\u00D86");
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(size, nullptr);
  EXPECT_GT(a1->position.Y(), circles[0].centre.Y());
  EXPECT_LT(size->position.Y(), circles[0].centre.Y());
}

}  // namespace ferrox_cat_pmi_table_test
