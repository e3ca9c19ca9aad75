// Property tables: rows of three kinds, the kit's standard names, lazy
// feeding by first need and by the import's last step.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PropertyTable.h"
#include "kit/ModelG/ModelG_ReaderHelper.h"
#include "ScratchFolderTest.h"

namespace ferrox_property_table_test {

using namespace ferrox;

// Checks that a property table keeps double, int and text rows in the order they were added, and
// that a provider's rows are fetched only once something needs them. Rows is the provider used
// here: it counts its calls and can be told to throw, so a test sees when feeding happened and
// whether it was tried again. Texts turns a table into strings for comparison, and as it calls
// Properties, it is itself an access that feeds. The last test hands such tables to FinalizeImport
// and looks at the counters and the logged errors.
class Rows : public ModelData_PropertyTable::Provider {
public:
  void Feed(ModelData_PropertyTable& table) const override {
    // Counted before the throw, so a failed attempt counts as well: one failure and one success
    // make 2.
    ++fed;
    // Throws ahead of the first Add, so a failed feed adds no rows that a second attempt would
    // double.
    if (fail) throw std::runtime_error("storage unreadable");
    table.Add(ModelData_PropertyTable::VolumePropertyName(), 24000.0);
    table.Add("Mass", 2.5);
    table.Add("Count", 7);
    table.Add("Revision", Base_UTF16String("B"));
  }
  // Mutable because Feed is const.
  mutable int fed = 0;
  bool fail = false;
};

std::string Text(const ModelData_PropertyTable::Property& property) {
  std::string text = property.name.ToUTF8().String() + "=";
  // The kind comes from the alternative the variant holds, not from the value, so 0.0 reads
  // "double 0.000000" and cannot pass for an int.
  if (const double* value = std::get_if<double>(&property.value)) return text + "double " + std::to_string(*value);
  if (const int* value = std::get_if<int>(&property.value)) return text + "int " + std::to_string(*value);
  return text + "text " + std::get<Base_UTF16String>(property.value).ToUTF8().String();
}

std::vector<std::string> Texts(const ModelData_PropertyTable& table) {
  std::vector<std::string> texts;
  for (const auto& property : table.Properties()) texts.push_back(Text(property));
  return texts;
}

TEST(FerroxPropertyTable, RowsOfThreeKindsInOrderAndTheStandardNames) {
  EXPECT_EQ(ModelData_PropertyTable::VolumePropertyName().ToUTF8().String(), "Volume");
  EXPECT_EQ(ModelData_PropertyTable::SurfaceAreaPropertyName().ToUTF8().String(), "Surface Area");
  ModelData_PropertyTable table = ModelData_PropertyTable::Create();
  EXPECT_EQ(table.TypeId(), ModelData_TI_PropertyTable);
  table.Add(ModelData_PropertyTable::SurfaceAreaPropertyName(), 5200.0);
  table.Add("Flag", true ? 1 : 0);
  table.Add("Note", "made");
  table.Add("Zero", 0.0);
  EXPECT_EQ(Texts(table), (std::vector<std::string>{"Surface Area=double 5200.000000", "Flag=int 1", "Note=text made",
                                                     "Zero=double 0.000000"}));
  EXPECT_TRUE(ModelData_PropertyTable(ModelData_Part::Create()).IsNull());  // checked cast
}

TEST(FerroxPropertyTable, ProviderFedOnceOnFirstNeedAndRetriedAfterAFailure) {
  ModelData_PropertyTable table = ModelData_PropertyTable::Create();
  // The test keeps its own pointer to switch fail and read fed after the table has the provider.
  boost::intrusive_ptr<Rows> rows(new Rows());
  rows->fail = true;
  table.AddProvider(rows);
  ModelData_Part part = ModelData_Part::Create("Bracket");
  part.AddProperties(table);
  EXPECT_FALSE(table.IsNull());
  ASSERT_EQ(part.Properties().size(), 1u);  // neither feeds
  EXPECT_EQ(rows->fed, 0);
  // Here the exception reaches the caller; FinalizeImport logs it instead.
  EXPECT_THROW(table.Properties(), std::runtime_error);
  rows->fail = false;
  EXPECT_EQ(Texts(table).size(), 4u);  // the next access tries again
  EXPECT_EQ(Texts(table), (std::vector<std::string>{"Volume=double 24000.000000", "Mass=double 2.500000",
                                                     "Count=int 7", "Revision=text B"}));
  // One failed and one successful call: the second Texts above used the rows already fed.
  EXPECT_EQ(rows->fed, 2);
}

using Errors = ferrox_kit_test::ErrorLines;

TEST(FerroxPropertyTable, FinalizeImportFeedsTheTablesOfEveryElement) {
  // Top (a table) -> two instances (one with a table) of a part with a table
  // that fails and one that feeds.
  auto table = [](bool fail) {
    ModelData_PropertyTable t = ModelData_PropertyTable::Create();
    boost::intrusive_ptr<Rows> rows(new Rows());
    rows->fail = fail;
    t.AddProvider(rows);
    return std::make_pair(t, rows);
  };
  const auto [topTable, topRows] = table(false);
  const auto [instanceTable, instanceRows] = table(false);
  const auto [failingTable, failingRows] = table(true);
  const auto [partTable, partRows] = table(false);
  ModelData_Part part = ModelData_Part::Create("Bracket");
  // The failing table goes in first, so the count of partTable's provider shows whether the import
  // carries on past a failure.
  part.AddProperties(failingTable);
  part.AddProperties(partTable);
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  top.AddProperties(topTable);
  // The table goes on the instance that AddInstance returns, not on the part both instances share.
  top.AddInstance(part, ModelData_Transformation(), "A").AddProperties(instanceTable);
  top.AddInstance(part, ModelData_Transformation(), "B");
  ModelData_Model model;
  model.AddRoot(top);

  ModelG_ReaderHelper::FinalizeImport(model, true);  // delayed: nothing fed
  // The counters only go up from zero, so a sum of 0 means each is 0.
  EXPECT_EQ(topRows->fed + instanceRows->fed + failingRows->fed + partRows->fed, 0);

  const auto errors = std::make_shared<Errors>();
  Base_Logger::GlobalInstance().AddListener(errors);
  ModelG_ReaderHelper::FinalizeImport(model, false);
  Base_Logger::GlobalInstance().RemoveListener(errors);
  EXPECT_EQ(topRows->fed, 1);
  EXPECT_EQ(instanceRows->fed, 1);
  EXPECT_EQ(failingRows->fed, 1);  // once, though the part is reached twice
  EXPECT_EQ(partRows->fed, 1);     // a failing table does not cost the next one
  EXPECT_EQ(errors->lines, (std::vector<std::string>{"Failed to read the content of Bracket: storage unreadable"}));
}

}  // namespace ferrox_property_table_test
