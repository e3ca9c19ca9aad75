// The STEP writer's faceted shells: parts of triangles alone written as
// planar faces, read back by OpenCASCADE as valid shells of the same
// triangles, each part's own at each scale.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ScratchFolderTest.h"
#include "kit/Exchange/Exchange_FacetedShell.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/STEP/STEP_TranslatorSetup.h"

using namespace ferrox;

namespace {

class FerroxFacetedStepWrite : public ferrox_kit_test::ScratchFolderTest {
 protected:
  FerroxFacetedStepWrite() : ScratchFolderTest("ferroxFacetedStepWrite") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    STEP_TranslatorSetup::Init();
  }

  std::string Write(const ModelData_Model& model, const std::string& name) {
    const std::string path = (myFolder / name).native();
    STEP_Writer writer;
    writer.Transfer(model);
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    return path;
  }
};

ModelData_Part MeshPart(const std::string& name, std::vector<ModelData_IndexedTriangleSet> sets) {
  ModelData_Part part = ModelData_Part::Create(Base_UTF16String(name));
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  for (auto& set : sets) poly.Add(std::move(set));
  part.AddRepresentation(poly);
  return part;
}

ModelData_IndexedTriangleSet Square() {
  return ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {0, 1, 2, 0, 2, 3});
}

// An assembly of a B-rep part of the shape and a mesh part of a square.
ModelData_Model BesideASquare(const std::string& name, const TopoDS_Shape& shape) {
  ModelData_Part part = ModelData_Part::Create(Base_UTF16String(name));
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(shape);
  part.AddRepresentation(brep);
  ModelData_Assembly assembly = ModelData_Assembly::Create("Top");
  assembly.AddInstance(part, ModelData_Transformation(), Base_UTF16String(name));
  assembly.AddInstance(MeshPart("Square", {Square()}), ModelData_Transformation(), "Square");
  ModelData_Model model;
  model.AddRoot(assembly);
  return model;
}

// Faces, edges and area of a part's shape as read back, and whether it is valid.
struct Read {
  std::string name;
  int faces;
  int edges;
  double area;
  bool valid;
  bool operator<(const Read& other) const { return std::tie(name, area) < std::tie(other.name, other.area); }
};

void Collect(const ModelData_SceneGraphElement& element, std::vector<Read>& parts) {
  if (element.TypeId() == ModelData_TI_Assembly) {
    for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances())
      Collect(instance.Reference(), parts);
    return;
  }
  if (element.TypeId() == ModelData_TI_Instance) {
    Collect(ModelData_Instance(element).Reference(), parts);
    return;
  }
  const ModelData_Part part(element);
  if (part.IsNull() || part.BRepRepresentation().IsNull()) return;
  for (const ModelData_Shape& root : part.BRepRepresentation().Roots()) {
    TopTools_IndexedMapOfShape faces, edges;
    TopExp::MapShapes(root.Shape(), TopAbs_FACE, faces);
    TopExp::MapShapes(root.Shape(), TopAbs_EDGE, edges);
    GProp_GProps area;
    BRepGProp::SurfaceProperties(root.Shape(), area);
    parts.push_back({part.Name().ToUTF8().String(), faces.Extent(), edges.Extent(), area.Mass(),
                     BRepCheck_Analyzer(root.Shape()).IsValid() == Standard_True});
  }
}

// The parts the kit's reader reads back from the file are the expected
// ones, sorted by name and area.
void ExpectParts(const std::string& path, const std::vector<Read>& expected) {
  ModelData_Model back;
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path)) && reader.Transfer(back));
  std::vector<Read> parts;
  for (ModelData_Model::ElementIterator it(back); it.HasNext();) Collect(it.Next(), parts);
  std::sort(parts.begin(), parts.end());
  ASSERT_EQ(parts.size(), expected.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].name, expected[i].name) << i;
    EXPECT_EQ(parts[i].faces, expected[i].faces) << parts[i].name;
    EXPECT_EQ(parts[i].edges, expected[i].edges) << parts[i].name;
    EXPECT_NEAR(parts[i].area, expected[i].area, 1e-9) << parts[i].name;
    EXPECT_TRUE(parts[i].valid) << parts[i].name;
  }
}

std::size_t Count(const std::string& path, const std::string& word) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// Parts of different triangles, one at two scales and one of two sets,
// each come back with their own faces, their edges shared within a set; the
// file holds the faces written and nothing of what stood in for them.
TEST_F(FerroxFacetedStepWrite, EachPartKeepsItsOwnFacesAtEachScale) {
  ModelData_Part square = MeshPart("Square", {Square()});
  ModelData_IndexedTriangleSet right({0, 0, 0, 3, 0, 0, 0, 4, 0}, {}, {0, 1, 2});
  right.SetAppearance(ModelData_Appearance(ModelData_Color(0, 0, 1)));
  ModelData_Part triangle = MeshPart("Triangle", {std::move(right)});
  ModelData_IndexedTriangleSet half({0, 0, 5, 1, 0, 5, 0, 1, 5}, {}, {0, 1, 2});
  half.SetAppearance(ModelData_Appearance(ModelData_Color(1, 0, 0)));
  ModelData_IndexedTriangleSet top = Square();
  top.SetAppearance(ModelData_Appearance(ModelData_Color(0, 1, 0)));
  ModelData_Part twoSets = MeshPart("TwoSets", {std::move(half), std::move(top)});

  ModelData_Assembly assembly = ModelData_Assembly::Create("Top");
  gp_Trsf scaled, shifted, further;
  scaled.SetScale(gp_Pnt(0, 0, 0), 3);
  shifted.SetTranslation(gp_Vec(10, 0, 0));
  further.SetTranslation(gp_Vec(20, 0, 0));
  assembly.AddInstance(square, ModelData_Transformation(), "Once");
  assembly.AddInstance(square, ModelData_Transformation(scaled), "Thrice");
  assembly.AddInstance(triangle, ModelData_Transformation(shifted), "Right");
  assembly.AddInstance(twoSets, ModelData_Transformation(further), "Two");
  ModelData_Model model;
  model.AddRoot(assembly);
  const std::string path = Write(model, "parts.step");

  ExpectParts(path, {{"Square", 2, 5, 1.0, true},
                     {"Square", 2, 5, 9.0, true},
                     {"Triangle", 1, 3, 6.0, true},
                     {"TwoSets", 3, 8, 1.5, true}});
  EXPECT_EQ(Count(path, "ADVANCED_FACE("), 8u);
  EXPECT_EQ(Count(path, "PCURVE("), 0u);  // planes need none
  EXPECT_TRUE(myErrors->lines.empty());
}

// The translator's records are copied whatever their text holds: names
// with quotes, semicolons and references in them come back, beside their
// faces.
TEST_F(FerroxFacetedStepWrite, NamesWithQuotesSemicolonsAndReferencesSurvive) {
  ModelData_Assembly assembly = ModelData_Assembly::Create("Top;");
  const std::vector<std::string> names{"it's;#999999 (#34)", "a;b'", "#1 = PLANE(#2);"};
  for (const std::string& name : names) {
    assembly.AddInstance(MeshPart(name, {Square()}), ModelData_Transformation(), Base_UTF16String(name));
  }
  ModelData_Model model;
  model.AddRoot(assembly);
  const std::string path = Write(model, "names.step");
  std::vector<Read> expected;
  for (const std::string& name : names) expected.push_back({name, 2, 5, 1.0, true});
  std::sort(expected.begin(), expected.end());
  ExpectParts(path, expected);
}

// Corners come back exactly as given, however small or large, so no
// triangle is moved or made narrow by the writing.
TEST_F(FerroxFacetedStepWrite, CornersComeBackExactly) {
  const ModelData_IndexedTriangleSet::Floats corners{0.1f, -2.5e-5f, 7.0f, 1.0e6f, 0.3f, 7.0f, 0.1f, 1.5e3f, -1.0e-3f};
  ModelData_Model model;
  model.AddRoot(MeshPart("Odd", {ModelData_IndexedTriangleSet(corners, {}, {0, 1, 2})}));
  const std::string path = Write(model, "odd.step");
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
  reader.TransferRoots();
  TopTools_IndexedMapOfShape vertices;
  TopExp::MapShapes(reader.OneShape(), TopAbs_VERTEX, vertices);
  std::set<std::tuple<double, double, double>> read, given;
  for (int i = 1; i <= vertices.Extent(); ++i) {
    const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
    read.emplace(point.X(), point.Y(), point.Z());
  }
  for (std::size_t i = 0; i < corners.size(); i += 3) given.emplace(corners[i], corners[i + 1], corners[i + 2]);
  EXPECT_EQ(read, given);
  EXPECT_TRUE(BRepCheck_Analyzer(reader.OneShape()).IsValid());
}

// Beside a B-rep part the triangles are written as faces sharing their
// edges, the B-rep keeps its own with their p-curves, and nothing of the
// stand-in is left.
TEST_F(FerroxFacetedStepWrite, TrianglesBesideABRepPart) {
  const std::string path = Write(BesideASquare("Box", BRepPrimAPI_MakeBox(1, 2, 3).Shape()), "mixed.step");
  ExpectParts(path, {{"Box", 6, 12, 22.0, true}, {"Square", 2, 5, 1.0, true}});
  EXPECT_EQ(Count(path, "ADVANCED_FACE("), 8u);
  EXPECT_EQ(Count(path, "PCURVE("), 24u);  // the box's: two per edge
}

// A part of more triangles than the longest list a small file may hold
// reads back whole: its shell's list of faces is long, the file is long in
// proportion.
TEST_F(FerroxFacetedStepWrite, AShellOfManyTrianglesReadsBack) {
  constexpr int side = 145;  // 42,050 triangles
  ModelData_IndexedTriangleSet::Floats positions;
  ModelData_IndexedTriangleSet::Indices indices;
  for (int i = 0; i <= side; ++i) {
    for (int j = 0; j <= side; ++j) positions.insert(positions.end(), {float(i), float(j), 0.f});
  }
  const auto at = [](int i, int j) { return static_cast<std::uint32_t>(i * (side + 1) + j); };
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  ModelData_Model model;
  model.AddRoot(MeshPart("Grid", {ModelData_IndexedTriangleSet(positions, {}, indices)}));
  const std::string path = Write(model, "grid.step");
  STEP_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path))) << (myErrors->lines.empty() ? "" : myErrors->lines.front());
  ModelData_Model back;
  ASSERT_TRUE(reader.Transfer(back));
  // Their validity and shared edges are the smaller parts' tests: here
  // only that every triangle is read.
  const ModelData_Part part(ModelData_Model::ElementIterator(back).Next());
  ASSERT_FALSE(part.IsNull() || part.BRepRepresentation().IsNull());
  ASSERT_EQ(part.BRepRepresentation().Roots().size(), 1u);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(part.BRepRepresentation().Roots().front().Shape(), TopAbs_FACE, faces);
  EXPECT_EQ(faces.Extent(), 2 * side * side);
  GProp_GProps area;
  BRepGProp::SurfaceProperties(part.BRepRepresentation().Roots().front().Shape(), area);
  EXPECT_NEAR(area.Mass(), side * side, 1e-6);
  EXPECT_TRUE(myErrors->lines.empty());
}

// A B-rep that looks like a stand-in (one triangle where the first stand-in
// lies) fails the write with its reason instead of taking the wrong shell.
TEST_F(FerroxFacetedStepWrite, ABRepLikeAStandInFailsTheWrite) {
  Exchange_FacetedShell::Facets alike;
  alike.points = {gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(1, 0, 1)};
  alike.triangles = {{0, 1, 2}};
  const ModelData_Model model = BesideASquare("Alike", Exchange_FacetedShell::Make(alike));
  const std::string path = (myFolder / "alike.step").native();
  STEP_Writer writer;
  writer.Transfer(model);
  EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path)));
  EXPECT_FALSE(boost::filesystem::exists(path));
  ASSERT_FALSE(myErrors->lines.empty());
  EXPECT_NE(myErrors->lines.back().find("stand-in shell written twice"), std::string::npos) << myErrors->lines.back();
}

}  // namespace
