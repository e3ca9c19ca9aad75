// The missing-reference lines cad-convert prints: by the instances in the
// model's walk order, then the record's other elements by name; every path
// of an instance in the order it was recorded. The dump's appearance lines
// below each representation.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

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

// Distinct appearances in the order first met, with the number of B-rep
// shapes (each distinct sub-shape once) or triangle sets that carry them;
// shapes and sets without one are not listed.
TEST(CadConvertSummary, DumpListsEachRepresentationsAppearances) {
  const ModelData_Appearance red(ModelData_Color(1, 0, 0, 1));
  const ModelData_Appearance glass(ModelData_Color(0.25f, 0.5f, 0.75f, 0.5f));
  const ModelData_Appearance steel(ModelData_Material(ModelData_Color(0.1f, 0.1f, 0.1f, 1), ModelData_Color(0.5f, 0.5f, 0.5f, 1),
                                                      ModelData_Color(1, 1, 1, 1), ModelData_Color(0, 0, 0, 1), 0.25f));

  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Solid();
  brep.Add(box);
  brep.SetAppearance(box, steel);
  int faces = 0;
  for (TopExp_Explorer it(box, TopAbs_FACE); it.More(); it.Next(), ++faces) {
    if (faces < 2) brep.SetAppearance(it.Current(), red);
  }
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create(ModelData_RM_FinePoly);
  for (const ModelData_Appearance& appearance : {glass, ModelData_Appearance(), glass, red}) {
    ModelData_IndexedTriangleSet set({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2});
    set.SetAppearance(appearance);
    poly.Add(set);
  }
  ModelData_Part part = ModelData_Part::Create("Box");
  part.AddRepresentation(brep);
  part.AddRepresentation(poly);
  ModelData_Model model;
  model.AddRoot(part);
  EXPECT_EQ(ModelSummary::Of(model).dump,
            "part \"Box\"\n"
            "  brep bodies 1\n"
            "    appearance material ambient 0.1 0.1 0.1 1 diffuse 0.5 0.5 0.5 1 specular 1 1 1 1 emission 0 0 0 1 "
            "shininess 0.25 shapes 1\n"
            "    appearance colour 1 0 0 1 shapes 2\n"
            "  poly level 0x40 sets 4 triangles 4\n"
            "    appearance colour 0.25 0.5 0.75 0.5 sets 2\n"
            "    appearance colour 1 0 0 1 sets 1\n");
}

}  // namespace ferrox_model_summary_test
