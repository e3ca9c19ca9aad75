// PMI tables on scene-graph elements: fed once on first need, retried after
// a failing provider, and fed by the import's last step without costing the
// part its geometry when they fail.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelG/ModelG_ReaderHelper.h"
#include "ScratchFolderTest.h"

namespace ferrox_pmi_table_test {

using namespace ferrox;

// Counts how often a PMI table asks its provider for content while the provider fails a set number
// of times. Annotations adds nothing to the table, so its counter and countdown are all that the
// tests observe, through a handle they keep. The first test feeds the table directly, the second
// through the import's last step, next to a Triangle provider that stands for the part's geometry.
class Annotations : public ModelData_PMITable::Provider {
public:
  void Feed(ModelData_PMITable&) const override {
    ++fed;
    if (failures > 0) {
      // Counts down per attempt: with failures = 1 the first Feed throws and the second succeeds.
      --failures;
      throw std::runtime_error("annotation view unreadable");
    }
  }
  mutable int fed = 0;
  mutable int failures = 0;
};

class Triangle : public ModelData_PolyRepresentationImpl::Provider {
public:
  void Feed(ModelData_PolyRepresentation& representation) const override {
    // Nine coordinates make three points, and the last list joins them into one triangle.
    representation.Add(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}));
  }
};

using Errors = ferrox_kit_test::ErrorLines;

TEST(FerroxPMITable, FedOnceOnFirstNeedAndRetriedAfterAFailure) {
  ModelData_PMITable table = ModelData_PMITable::Create();
  boost::intrusive_ptr<Annotations> annotations(new Annotations());
  annotations->failures = 1;
  table.AddProvider(annotations);
  ModelData_Part part = ModelData_Part::Create("Bracket");
  part.AddPMI(table);
  part.AddPMI(ModelData_PMITable());  // a null table is not added
  ASSERT_EQ(part.PMI().size(), 1u);
  EXPECT_EQ(part.PMI()[0].TypeId(), ModelData_TI_PMITable);
  EXPECT_FALSE(part.PMI()[0].IsNull());
  EXPECT_EQ(annotations->fed, 0);  // neither AddPMI, PMI nor IsNull feeds
  // Each PMI() call returns a fresh list, yet its handles share one table, so the fed state
  // carries over.
  EXPECT_THROW(part.PMI()[0].Feed(), std::runtime_error);
  part.PMI()[0].Feed();
  part.PMI()[0].Feed();
  // One failed and one successful attempt; the third Feed() never reaches the provider.
  EXPECT_EQ(annotations->fed, 2);
  EXPECT_TRUE(ModelData_PMITable(ModelData_Part::Create("Not a table")).IsNull());
}

TEST(FerroxPMITable, FailingTableCostsThePartNoGeometry) {
  ModelData_Part part = ModelData_Part::Create("Bracket");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  poly.AddProvider(new Triangle());
  part.AddRepresentation(poly);
  ModelData_PMITable failing = ModelData_PMITable::Create();
  boost::intrusive_ptr<Annotations> annotations(new Annotations());
  // More failures than attempts expected, so a second visit would fail again and show as a second
  // error line.
  annotations->failures = 5;
  failing.AddProvider(annotations);
  part.AddPMI(failing);
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  top.AddInstance(part, ModelData_Transformation(), "A");
  // The same part placed twice: two paths lead to one table.
  top.AddInstance(part, ModelData_Transformation(), "B");
  ModelData_Model model;
  model.AddRoot(top);

  ModelG_ReaderHelper::FinalizeImport(model, true);  // delayed: nothing fed
  EXPECT_EQ(annotations->fed, 0);
  const auto errors = std::make_shared<Errors>();
  // Added after the delayed call, so the lines come from the second call alone.
  Base_Logger::GlobalInstance().AddListener(errors);
  ModelG_ReaderHelper::FinalizeImport(model, false);
  Base_Logger::GlobalInstance().RemoveListener(errors);
  EXPECT_EQ(annotations->fed, 1);  // once, though the part is reached twice
  // The message joins the part's name and the exception's text.
  EXPECT_EQ(errors->lines, (std::vector<std::string>{"Failed to read the content of Bracket: annotation view unreadable"}));
  // The triangle set is there although the table beside it failed.
  EXPECT_EQ(poly.Get().Size(), 1u);
}

}  // namespace ferrox_pmi_table_test
