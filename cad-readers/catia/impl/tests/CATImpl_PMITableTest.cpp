// A part with PMI read through the kit's public CAT_Reader: with ReadPMI its
// kit part gets a PMI table fed from the part's annotation views.
#include <gtest/gtest.h>

#include "kit/Exchange/CAT_Reader.h"
#include "kit/ModelData/ModelData_Model.h"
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
// false the view lists nothing.
std::vector<unsigned char> AnnotatedPart(bool viewText) {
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
  auto standard = record(19, "DrwStandard");
  standard.attributes = {{"StandardName", 1, {0xC0, 18}, W::StringValue("ISO")}};
  drawing.records = {view, axis, dressUp, text, standard};

  CATTest_FileWriter writer;
  writer.symbols = CATTest_FileWriter::PartSymbols();
  writer.linkNumbers = {1, 2, 3};
  writer.specificationContainers["CATDrwCont"] = drawing.Write();
  writer.specificationContainers["CATStdCont"] = CATTest_StdContainerWriter::Drafting();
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

}  // namespace ferrox_cat_pmi_table_test
