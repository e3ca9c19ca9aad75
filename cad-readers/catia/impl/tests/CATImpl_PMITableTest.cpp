// A part with PMI read through the kit's public CAT_Reader: with ReadPMI its
// kit part gets a PMI table fed from the part's annotation views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "kit/Exchange/CAT_Reader.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_PMIGraphicalElement.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_StdContainerWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox_cat_pmi_table_test {

using namespace ferrox;
using ferrox::internal::test::CATTest_FileWriter;
using ferrox::internal::test::CATTest_OsmContainerWriter;
using ferrox::internal::test::CATTest_StdContainerWriter;
using ferrox::internal::test::CATTest_TempFile;

// A drawing container with one view in the plane z = 10 (its axis object and
// its dress-up listing a text "A") and the standard "ISO"; with viewText
// false the view lists nothing. With a leader the text has one to (50, 30)
// with the standard's end symbol, and the standards container is the given
// one.
std::vector<unsigned char> AnnotatedPart(bool viewText, bool leader = false,
                                         std::vector<unsigned char> standards = CATTest_StdContainerWriter::Drafting()) {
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
  if (viewText) dressUp.attributes = {{"DrwTextList", 1, {0x20, 24}, nullptr, {40}}};
  auto text = record(40, "DrwText");
  text.attributes = {
      {"RTFString", 1, {0, 18},
       W::StringValue("{{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs3500\\f1\\cf1\\expnd0 A}}}}")},
      {"AnchorPos", 3, {0, 8}, W::IntValue(24)}};
  auto textLeader = record(41, "DrwLeader");
  if (leader) {
    text.attributes.push_back({"LeaderList", 4, {0x20, 24}, nullptr, {41}});
    textLeader.attributes = {{"XList", 1, {0x20, 7}, W::ListValue({W::DoubleValue(50.0)})},
                             {"YList", 2, {0x20, 7}, W::ListValue({W::DoubleValue(30.0)})},
                             {"SymbolType", 3, {0, 8}, W::IntValue(-1)}};
  }
  auto standard = record(19, "DrwStandard");
  standard.attributes = {{"StandardName", 1, {0xC0, 18}, W::StringValue("ISO")}};
  drawing.records = {view, axis, dressUp, text, standard};
  if (leader) drawing.records.push_back(textLeader);

  CATTest_FileWriter writer;
  writer.symbols = CATTest_FileWriter::PartSymbols();
  writer.linkNumbers = {1, 2, 3};
  writer.specificationContainers["CATDrwCont"] = drawing.Write();
  writer.specificationContainers["CATStdCont"] = std::move(standards);
  return writer.Part();
}

ModelData_Part Read(const CATTest_TempFile& file, bool readPMI) {
  CAT_ReaderParameters parameters;
  parameters.SetReadPMI(readPMI);
  CAT_Reader reader(parameters);
  EXPECT_TRUE(reader.ReadFile(file.Path()));
  ModelData_Model model;
  EXPECT_TRUE(reader.Transfer(model));
  ModelData_Model::ElementIterator roots(model);
  return roots.HasNext() ? ModelData_Part(roots.Next()) : ModelData_Part();
}

TEST(CATReaderPMI, ReadPMIGivesThePartItsTable) {
  const CATTest_TempFile file(AnnotatedPart(true), "Annotated.CATPart");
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
  const CATTest_TempFile empty(AnnotatedPart(false), "EmptyView.CATPart");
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

TEST(CATReaderPMI, ATextLeaderEndsInTheStandardsArrow) {
  // The leader's symbol -1 takes the text leaders' filled arrow, sized by
  // the standard: a filled triangle with its tip at (50, 30) on the view's
  // plane, 3.5 long.
  const CATTest_TempFile file(AnnotatedPart(true, true, ArrowStandard()), "Leader.CATPart");
  const auto tables = Read(file, true).PMI();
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

}  // namespace ferrox_cat_pmi_table_test
