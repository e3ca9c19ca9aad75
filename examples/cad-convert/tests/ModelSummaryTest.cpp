// The missing-reference lines cad-convert prints: by the instances in the
// model's walk order, then the record's other elements by name; every path
// of an instance in the order it was recorded.
#include <gtest/gtest.h>

#include "ModelSummary.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox_model_summary_test {

using namespace ferrox;

TEST(CadConvertSummary, MissingReferencesInWalkOrder) {
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  const ModelData_Instance first = top.AddInstance(ModelData_Part::Create("Wheel"), ModelData_Transformation(), "Z wheel");
  const ModelData_Instance second = top.AddInstance(ModelData_Part::Create("Axle"), ModelData_Transformation(), "A axle");
  ModelData_Model model;
  model.AddRoot(top);
  const ModelData_Assembly elsewhere = ModelData_Assembly::Create("Elsewhere");
  const ModelData_Instance outside =
      ModelData_Assembly(elsewhere).AddInstance(ModelData_Part::Create("Bolt"), ModelData_Transformation(), "Bolt");
  Base_ReaderSharedData::MissingReferenceTable record;
  record[outside].push_back("bolt.CATPart");
  record[second].push_back("C:\\parts\\axle.CATPart");
  record[first].push_back("wheel.CATPart");
  record[first].push_back("tyre.CATPart");
  EXPECT_EQ(ModelSummary::MissingReferences(model, record),
            "missing reference: wheel.CATPart (instance Z wheel)\n"
            "missing reference: tyre.CATPart (instance Z wheel)\n"
            "missing reference: C:\\parts\\axle.CATPart (instance A axle)\n"
            "missing reference: bolt.CATPart (instance Bolt)\n");
  EXPECT_EQ(ModelSummary::MissingReferences(model, {}), "");
}

}  // namespace ferrox_model_summary_test
