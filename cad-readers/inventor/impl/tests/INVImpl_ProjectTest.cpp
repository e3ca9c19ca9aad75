// A project moved from the machine it was saved on, read through the kit's
// public INV_Reader and converted by the kit's example program: blocks
// placed three times, washers moved next to the assembly, a sub-assembly
// found by the case rule, a part that is gone and one on another drive,
// references the parser drops, an assembly placing one sub-assembly twice,
// and a chain of 70 nested assemblies.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <boost/filesystem.hpp>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CadConvertReadBack.h"
#include "FerroxNamedPipe.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_StructureCounts.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
// A namespace of its own: the test programs are built as unity sources.
namespace project_test {
namespace {

using PartWriter = INVTest_PartWriter;
using AsmWriter = INVTest_AssemblyWriter;
namespace fs = boost::filesystem;

const double kPi = std::acos(-1.0);
// Volumes in cm³: the block with its hole, the square washer with its hole,
// the chamfered pin.
const double kBlock = 24.0 - kPi / 2;
const double kWasher = 0.8 - 0.05 * kPi;
const double kPin = kPi * 0.25 * 2.9 + kPi * 0.1 / 3 * (0.25 + 0.5 * 0.4 + 0.16);

PartWriter::Bytes Part(const ACISTest_Writer& acis, bool redTop) {
  PartWriter::Part part;
  PartWriter::Body body;
  body.id = 19;
  if (redTop) body.faces.push_back({2, PartWriter::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  part.bodies = {body};
  part.acis = acis.Finish();
  return PartWriter::Write(part);
}

std::string Text(const Base_UTF16String& text) { return text.ToUTF8().String(); }

// proj/: parts/block.ipt (4 × 3 × 2 cm with a hole, red top), washer.ipt
// (saved under parts/, moved next to the assembly), parts/pin.ipt,
// sub/sub.iam (two pins), assembly.iam, twice.iam and deep/a0 … a69.iam.
fs::path WriteProject(const std::string& name) {
  const fs::path proj = fs::path(INVTest_TempFolder::OfProgram()) / name / "proj";
  fs::remove_all(proj.parent_path());
  {
    ACISTest_Writer acis;
    acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
    AsmWriter::WriteFile((proj / "parts/block.ipt").string(), Part(acis, true));
  }
  {
    ACISTest_Writer acis;
    acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 2, 2, 0.2, 0.5);
    AsmWriter::WriteFile((proj / "washer.ipt").string(), Part(acis, false));
  }
  {
    ACISTest_Writer acis;
    acis.Solid(19, ACISTest_Writer::PinDef(0.5, 3, 0.1));
    AsmWriter::WriteFile((proj / "parts/pin.ipt").string(), Part(acis, false));
  }
  AsmWriter::Assembly sub;
  sub.savedPath = "C:\\Work\\Proj\\sub\\sub.iam";
  sub.occurrences = {{"pin:1", "C:\\Work\\Proj\\parts\\pin.ipt", "pin", AsmWriter::Translation(0, 0, 5)},
                     {"pin:2", "C:\\Work\\Proj\\parts\\pin.ipt", "pin", AsmWriter::Translation(3, 0, 5)}};
  AsmWriter::WriteFile((proj / "sub/sub.iam").string(), AsmWriter::Write(sub));

  AsmWriter::Assembly assembly;
  assembly.occurrences = {
      {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", std::nullopt},
      {"block:2", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::Translation(10, 0, 0)},
      {"block:3", "C:\\Work\\Proj\\parts\\block.ipt", "block", AsmWriter::RotationZ(90, 0, 10, 0)},
      {"washer:1", "C:\\Work\\Proj\\parts\\washer.ipt", "washer", AsmWriter::Translation(0, 0, 5)},
      {"washer:2", "C:\\Work\\Proj\\parts\\washer.ipt", "washer", AsmWriter::Translation(5, 0, 5)},
      {"sub:1", "C:\\Work\\Proj\\sub\\SUB.IAM", "sub", AsmWriter::Translation(20, 0, 0)},
      {"gone:1", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", std::nullopt},
      {"bolt:1", "D:\\Library\\bolt.ipt", "bolt", std::nullopt}};
  assembly.droppedReferences = true;
  AsmWriter::WriteFile((proj / "assembly.iam").string(), AsmWriter::Write(assembly));

  AsmWriter::Assembly twice;
  twice.savedPath = "C:\\Work\\Proj\\twice.iam";
  twice.occurrences = {{"sub:1", "C:\\Work\\Proj\\sub\\sub.iam", "sub", std::nullopt},
                       {"sub:2", "C:\\Work\\Proj\\sub\\sub.iam", "sub", AsmWriter::Translation(0, 10, 0)},
                       {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", std::nullopt},
                       {"Block:1", "C:\\Work\\Proj\\parts\\block.ipt", "Block", AsmWriter::Translation(10, 0, 0)}};
  AsmWriter::WriteFile((proj / "twice.iam").string(), AsmWriter::Write(twice));

  const int chain = 70;
  for (int i = 0; i < chain; ++i) {
    AsmWriter::Assembly a;
    a.savedPath = "C:\\Work\\Proj\\deep\\a" + std::to_string(i) + ".iam";
    if (i + 1 < chain) {
      const std::string next = "a" + std::to_string(i + 1);
      a.occurrences = {{next + ":1", "C:\\Work\\Proj\\deep\\" + next + ".iam", next, std::nullopt}};
    }
    AsmWriter::WriteFile((proj / "deep" / ("a" + std::to_string(i) + ".iam")).string(), AsmWriter::Write(a));
  }
  return proj;
}

// glTF node matrices, column-major.
using Matrix = std::array<double, 16>;

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) out[4 * column + row] += a[4 * k + row] * b[4 * column + k];
  return out;
}

// Each named node's matrix composed from the scene's root.
void Compose(const nlohmann::json& json, int index, const Matrix& parent, std::map<std::string, Matrix>& world) {
  const nlohmann::json& node = json["nodes"][index];
  Matrix local = Identity();
  if (node.contains("matrix")) {
    for (int k = 0; k < 16; ++k) local[k] = node["matrix"][k].get<double>();
  }
  const Matrix composed = Multiply(parent, local);
  if (node.contains("mesh")) world[node.value("name", "")] = composed;
  for (const auto& child : node.value("children", nlohmann::json::array())) {
    Compose(json, child.get<int>(), composed, world);
  }
}

double Volume(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  return props.Mass();
}

std::array<double, 6> Bounds(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::AddOptimal(shape, box, false, false);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  return {x0, y0, z0, x1, y1, z1};
}

// The solids' bounds in millimetres: the three blocks (the third turned to
// x in [−30, 0]), the washers at z 50, the pins of the sub-assembly moved
// 200 along x.
const std::vector<std::array<double, 6>> kPlacedBounds = {
    {-30, 100, 0, 0, 140, 20}, {0, 0, 0, 40, 30, 20},    {0, 0, 50, 20, 20, 52},   {50, 0, 50, 70, 20, 52},
    {100, 0, 0, 140, 30, 20},  {195, -5, 50, 205, 5, 80}, {225, -5, 50, 235, 5, 80}};

TEST(INVImplProject, MovedProjectThroughThePublicReader) {
  const fs::path proj = WriteProject("invimpl-project-reader");
  const std::string path = (proj / "assembly.iam").string();
  INVTest_LogCapture log;
  INV_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Assembly root(ModelData_Model::ElementIterator(model).Next());
  ASSERT_EQ(root.TypeId(), ModelData_TI_Assembly);
  EXPECT_EQ(Text(root.Name()), "assembly.iam");  // the file's name as the kit gives it

  // The references in their order; the two the parser drops are absent.
  const std::vector<ModelData_Instance> instances = root.Instances();
  std::vector<std::string> names;
  for (const auto& instance : instances) names.push_back(Text(instance.Name()));
  ASSERT_EQ(names, (std::vector<std::string>{"block:1", "block:2", "block:3", "washer:1", "washer:2", "sub:1",
                                             "gone:1", "bolt:1"}));
  EXPECT_TRUE(instances[0].Reference() == instances[1].Reference());
  EXPECT_TRUE(instances[0].Reference() == instances[2].Reference());
  EXPECT_TRUE(instances[3].Reference() == instances[4].Reference());
  EXPECT_FALSE(instances[0].Reference() == instances[3].Reference());
  const ModelData_Assembly sub(instances[5].Reference());
  ASSERT_EQ(sub.TypeId(), ModelData_TI_Assembly);
  const std::vector<ModelData_Instance> pins = sub.Instances();
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_TRUE(pins[0].Reference() == pins[1].Reference());
  EXPECT_EQ(Text(ModelData_Part(pins[0].Reference()).Name()), "pin");

  // Each part's B-rep, in millimetres; the missing parts are empty.
  const struct {
    ModelData_SceneGraphElement element;
    const char* name;
    double volume;
  } parts[] = {{instances[0].Reference(), "block", kBlock * 1000},
               {instances[3].Reference(), "washer", kWasher * 1000},
               {pins[0].Reference(), "pin", kPin * 1000}};
  for (const auto& p : parts) {
    const ModelData_Part part(p.element);
    EXPECT_EQ(Text(part.Name()), p.name);
    const std::vector<ModelData_Shape> roots = part.BRepRepresentation().Roots();
    ASSERT_EQ(roots.size(), 1u) << p.name;
    EXPECT_NEAR(Volume(roots[0].Shape()), p.volume, p.volume * 1e-6) << p.name;
  }
  for (int k : {6, 7}) {
    const ModelData_Part part(instances[k].Reference());
    EXPECT_TRUE(part.BRepRepresentation().IsNull() || part.BRepRepresentation().Roots().empty()) << names[k];
  }

  // Placements: the matrices' rows in millimetres; none on block:1.
  const struct {
    int instance;
    double rotation[9];
    double translation[3];
  } placements[] = {{0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
                    {1, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {100, 0, 0}},
                    {2, {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 100, 0}},
                    {3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 50}},
                    {4, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {50, 0, 50}},
                    {5, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {200, 0, 0}}};
  for (const auto& p : placements) {
    const gp_Trsf trsf = instances[p.instance].Transformation().Trsf();
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        EXPECT_NEAR(trsf.Value(row + 1, column + 1), p.rotation[3 * row + column], 1e-12) << names[p.instance];
      }
      EXPECT_NEAR(trsf.Value(row + 1, 4), p.translation[row], 1e-12) << names[p.instance];
    }
  }

  // Missing: gone under its first candidate, which does not exist; the bolt
  // on another drive under "". Nothing for the sub-assembly's instance.
  const auto& missing = reader.MissingReferences();
  EXPECT_EQ(missing.size(), 2u);
  ASSERT_EQ(missing.count(instances[6]), 1u);
  EXPECT_EQ(missing.at(instances[6]), std::vector<Base_UTF16String>{Base_UTF16String((proj / "parts/gone.ipt").string().c_str())});
  ASSERT_EQ(missing.count(instances[7]), 1u);
  EXPECT_EQ(missing.at(instances[7]), std::vector<Base_UTF16String>{Base_UTF16String("")});
  EXPECT_EQ(missing.count(instances[5]), 0u);
}

TEST(INVImplProject, MovedProjectThroughCadConvert) {
  const fs::path proj = WriteProject("invimpl-project-convert");
  const fs::path out = proj.parent_path() / "out";
  fs::create_directories(out);
  const std::string input = (proj / "assembly.iam").string();

  const std::string step = (out / "assembly.step").string();
  const ferrox_cad_convert_test::ChildRun toStep = ferrox_cad_convert_test::RunConvert({input, step}, out);
  ASSERT_EQ(toStep.status, 0) << toStep.err;
  // The kit's visitor counts a part per instance (the missing two among
  // them), the instances of both assemblies and the two assemblies; the
  // missing references are listed with their instances.
  EXPECT_EQ(toStep.out.rfind("parts 9, instances 10, assemblies 2, B-rep bodies 7, ", 0), 0u) << toStep.out;
  EXPECT_NE(toStep.out.find("missing reference: " + (proj / "parts/gone.ipt").string() + " (instance gone:1)\n"),
            std::string::npos)
      << toStep.out;
  EXPECT_NE(toStep.out.find("missing reference:  (instance bolt:1)\n"), std::string::npos) << toStep.out;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader stepReader;
  stepReader.SetNameMode(true);
  stepReader.SetColorMode(true);
  ASSERT_EQ(stepReader.ReadFile(step.c_str()), IFSelect_RetDone);
  ASSERT_TRUE(stepReader.Transfer(document));
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  TDF_LabelSequence free;
  shapes->GetFreeShapes(free);
  ASSERT_EQ(free.Length(), 1);
  const TopoDS_Shape read = shapes->GetShape(free.Value(1));
  // 3 blocks, 2 washers, 2 pins, each at its composed placement.
  TopTools_IndexedMapOfShape solids;
  TopExp::MapShapes(read, TopAbs_SOLID, solids);
  ASSERT_EQ(solids.Extent(), 7);
  std::vector<std::array<double, 6>> boxes;
  for (int i = 1; i <= solids.Extent(); ++i) boxes.push_back(Bounds(solids(i)));
  std::sort(boxes.begin(), boxes.end());
  ASSERT_EQ(boxes.size(), kPlacedBounds.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (int a = 0; a < 6; ++a) EXPECT_NEAR(boxes[i][a], kPlacedBounds[i][a], 1e-6) << i << " " << a;
  }
  const double volume = (3 * kBlock + 2 * kWasher + 2 * kPin) * 1000;
  EXPECT_NEAR(Volume(read), volume, volume * 1e-6);

  // The products and instances by name; the block's top face red.
  TDF_LabelSequence all;
  shapes->GetShapes(all);
  std::set<std::string> products;
  int red = 0;
  for (int i = 1; i <= all.Length(); ++i) {
    Handle(TDataStd_Name) name;
    if (all.Value(i).FindAttribute(TDataStd_Name::GetID(), name)) products.insert(TCollection_AsciiString(name->Get()).ToCString());
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shapes->GetShape(all.Value(i)), TopAbs_FACE, faces);
    TDF_LabelSequence subs;
    shapes->GetSubShapes(all.Value(i), subs);
    for (int k = 1; k <= subs.Length(); ++k) {
      Quantity_Color colour;
      if (colours->GetColor(subs.Value(k), XCAFDoc_ColorSurf, colour) && colour.Red() > 0.5 && colour.Green() < 0.3) {
        ++red;
      }
    }
  }
  std::string listed;
  for (const std::string& name : products) listed += name + ";";
  for (const char* name : {"assembly.iam", "block", "washer", "sub", "pin"}) {
    EXPECT_EQ(products.count(name), 1u) << name << " among " << listed;
  }
  std::multiset<std::string> occurrences;
  for (int i = 1; i <= all.Length(); ++i) {
    TDF_LabelSequence components;
    shapes->GetComponents(all.Value(i), components, false);
    for (int k = 1; k <= components.Length(); ++k) {
      Handle(TDataStd_Name) name;
      if (components.Value(k).FindAttribute(TDataStd_Name::GetID(), name)) {
        occurrences.insert(TCollection_AsciiString(name->Get()).ToCString());
      }
    }
  }
  EXPECT_EQ(occurrences, (std::multiset<std::string>{"block:1", "block:2", "block:3", "washer:1", "washer:2", "sub:1",
                                                      "pin:1", "pin:2"}));
  EXPECT_EQ(red, 1);  // on the block's one definition, shared by its three instances
  XCAFApp_Application::GetApplication()->Close(document);

  const std::string glb = (out / "assembly.glb").string();
  const ferrox_cad_convert_test::ChildRun toGlb = ferrox_cad_convert_test::RunConvert({input, glb}, out);
  ASSERT_EQ(toGlb.status, 0) << toGlb.err;
  const std::string verdict = ferrox_cad_convert_test::Validate(glb);
  EXPECT_EQ(verdict.rfind("errors 0", 0), 0u) << verdict;
  // Seven placed meshes. OpenCASCADE's glTF writer gives each placed node
  // a mesh of its own, and the meshes of one part's instances share their
  // vertex data: three sets of position accessors, one per part.
  const nlohmann::json json = ferrox_cad_convert_test::GlbJson(glb);
  int placed = 0;
  std::set<std::vector<int>> positions;
  for (const auto& node : json.value("nodes", nlohmann::json::array())) {
    if (!node.contains("mesh")) continue;
    ++placed;
    std::vector<int> accessors;
    for (const auto& primitive : json["meshes"][node["mesh"].get<int>()]["primitives"]) {
      accessors.push_back(primitive["attributes"]["POSITION"].get<int>());
    }
    positions.insert(accessors);
  }
  EXPECT_EQ(placed, 7);
  EXPECT_EQ(positions.size(), 3u);
  // Each placed mesh's node matrix composed from the scene's root equals the
  // placement composed through the sub-assembly, in the glTF frame (Y up,
  // metres: x, z, −y of the model's frame).
  std::map<std::string, Matrix> world;
  for (const auto& root : json["scenes"][0]["nodes"]) Compose(json, root.get<int>(), Identity(), world);
  const struct {
    const char* name;
    double rotation[9];  // rows, model frame
    double translation[3];  // mm, model frame
  } composed[] = {{"block:1", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
                  {"block:2", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {100, 0, 0}},
                  {"block:3", {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 100, 0}},  // a quarter turn about z
                  {"washer:1", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 50}},
                  {"washer:2", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {50, 0, 50}},
                  {"pin:1", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {200, 0, 50}},
                  {"pin:2", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {230, 0, 50}}};
  // C maps the model frame to glTF's: its rows (1 0 0), (0 0 1), (0 −1 0).
  const int axis[3] = {0, 2, 1};
  const double sign[3] = {1, 1, -1};
  for (const auto& c : composed) {
    ASSERT_EQ(world.count(c.name), 1u) << c.name;
    const Matrix& m = world[c.name];
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // (C R Cᵀ)(row, column) = sign[row] sign[column] R(axis[row], axis[column]).
        const double expected = sign[row] * sign[column] * c.rotation[3 * axis[row] + axis[column]];
        EXPECT_NEAR(m[4 * column + row], expected, 1e-6) << c.name << " " << row << " " << column;
      }
      const double expected = sign[row] * c.translation[axis[row]] / 1000.0;
      EXPECT_NEAR(m[12 + row], expected, 1e-6 * std::max(1.0, std::abs(expected))) << c.name << " " << row;
    }
  }
  // The mesh as OpenCASCADE reads it spans the placed solids (metres, Z up).
  const ferrox_cad_convert_test::MeshContent mesh = ferrox_cad_convert_test::ReadGlb(glb);
  ASSERT_TRUE(mesh.read);
  const double low[3] = {-0.030, -0.005, 0.0}, high[3] = {0.235, 0.140, 0.080};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(mesh.min[k], low[k], 5e-4) << k;  // within the mesher's deflection
    EXPECT_NEAR(mesh.max[k], high[k], 5e-4) << k;
  }
}

TEST(INVImplProject, RepeatedSubAssemblyNodeNamesAndDeepChain) {
  const fs::path proj = WriteProject("invimpl-project-twice");
  {
    INV_Reader reader;
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String((proj / "twice.iam").string().c_str())));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    const ModelData_Assembly root(ModelData_Model::ElementIterator(model).Next());
    const std::vector<ModelData_Instance> instances = root.Instances();
    ASSERT_EQ(instances.size(), 4u);
    // The sub-assembly expanded once, its second occurrence sharing it.
    EXPECT_TRUE(instances[0].Reference() == instances[1].Reference());
    EXPECT_EQ(ModelData_Assembly(instances[0].Reference()).Instances().size(), 2u);
    // "block" and "Block": two part elements, each with its own B-rep.
    EXPECT_FALSE(instances[2].Reference() == instances[3].Reference());
    for (int k : {2, 3}) {
      const std::vector<ModelData_Shape> roots = ModelData_Part(instances[k].Reference()).BRepRepresentation().Roots();
      ASSERT_EQ(roots.size(), 1u);
      EXPECT_NEAR(Volume(roots[0].Shape()), kBlock * 1000, kBlock * 1e-3);
    }
    EXPECT_TRUE(reader.MissingReferences().empty());
  }
  {
    // cad-convert walks every path: the sub-assembly's pins twice, both
    // blocks, the root and the sub-assembly twice.
    const fs::path out = proj.parent_path() / "out";
    fs::create_directories(out);
    const std::string glb = (out / "twice.glb").string();
    const ferrox_cad_convert_test::ChildRun run =
        ferrox_cad_convert_test::RunConvert({(proj / "twice.iam").string(), glb}, out);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("parts 6, instances 8, assemblies 3, B-rep bodies 6, ", 0), 0u) << run.out;
    const std::string verdict = ferrox_cad_convert_test::Validate(glb);
    EXPECT_EQ(verdict.rfind("errors 0", 0), 0u) << verdict;
  }
  {
    INVTest_LogCapture log;
    INV_Reader reader;
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String((proj / "deep/a0.iam").string().c_str())));
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    int depth = 0;
    ModelData_Assembly at(ModelData_Model::ElementIterator(model).Next());
    while (!at.Instances().empty()) {
      at = ModelData_Assembly(at.Instances().front().Reference());
      ++depth;
    }
    EXPECT_EQ(depth, 65);  // 64 documents expanded, then the 65th's element without children
    std::vector<std::string> nesting;
    for (const std::string& line : log.Lines()) {
      if (line.find("nested deeper") != std::string::npos) nesting.push_back(line);
    }
    EXPECT_EQ(nesting, std::vector<std::string>{"3 Inventor: assemblies nested deeper than 64 documents at '" +
                                                (proj / "deep/a65.iam").string() + "'; not expanded"});
  }
}

// Documents that are named pipes with no writer: a part and a sub-assembly
// of an assembly are missing references and the rest reads; a pipe read
// directly is refused with its reason. Nothing waits for a writer.
TEST(INVImplProject, NamedPipesAreRefusedWithoutWaiting) {
  const fs::path proj = fs::path(INVTest_TempFolder::OfProgram()) / "invimpl-project-pipes";
  fs::remove_all(proj);
  {
    ACISTest_Writer acis;
    acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
    AsmWriter::WriteFile((proj / "block.ipt").string(), Part(acis, true));
  }
  const FerroxNamedPipe part((proj / "pipe.ipt").string());
  const FerroxNamedPipe sub((proj / "pipe.iam").string());
  AsmWriter::Assembly assembly;
  assembly.savedPath = "C:\\Work\\Pipes\\assembly.iam";
  assembly.occurrences = {{"block:1", "C:\\Work\\Pipes\\block.ipt", "block", std::nullopt},
                          {"pipe:1", "C:\\Work\\Pipes\\pipe.ipt", "pipe", std::nullopt},
                          {"pipe:2", "C:\\Work\\Pipes\\pipe.iam", "pipe", std::nullopt}};
  AsmWriter::WriteFile((proj / "assembly.iam").string(), AsmWriter::Write(assembly));

  INV_Reader reader;
  ModelData_Model model;
  bool read = false;
  ASSERT_TRUE(part.EndsWithin(
      [&] {
        read = reader.ReadFile(Base_UTF16String((proj / "assembly.iam").string().c_str())) && reader.Transfer(model);
      },
      5));
  ASSERT_TRUE(read);
  const std::vector<ModelData_Instance> instances =
      ModelData_Assembly(ModelData_Model::ElementIterator(model).Next()).Instances();
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(ModelData_Part(instances[0].Reference()).BRepRepresentation().Roots().size(), 1u);
  const auto& missing = reader.MissingReferences();
  EXPECT_EQ(missing.size(), 2u);
  ASSERT_EQ(missing.count(instances[1]), 1u);
  EXPECT_EQ(missing.at(instances[1]), std::vector<Base_UTF16String>{Base_UTF16String(part.Path().c_str())});

  for (const FerroxNamedPipe* pipe : {&part, &sub}) {
    std::string refusal;
    EXPECT_TRUE(pipe->EndsWithin(
        [&] {
          try {
            INV_Reader direct;
            EXPECT_FALSE(direct.ReadFile(Base_UTF16String(pipe->Path().c_str())));
          } catch (const Base_Exception& error) {
            refusal = error.what();
          }
        },
        5));
    EXPECT_NE(refusal.find(pipe->Path() + ": not a regular file (a named pipe)"), std::string::npos) << refusal;
  }
}

// Assemblies whose document of each level places the next level's twice,
// down to one part: 18 levels (2^18 part occurrences) read as the graph
// they are, 40 levels (2^40) are refused with the count; each within a
// second.
TEST(INVImplProject, SubAssembliesUsedTwiceAtEachLevel) {
  const fs::path proj = fs::path(INVTest_TempFolder::OfProgram()) / "invimpl-project-doubling";
  fs::remove_all(proj);
  {
    ACISTest_Writer acis;
    acis.Box(19, {1, 2, 3, 4, 5, 6}, 1, 1, 1);
    AsmWriter::WriteFile((proj / "box.ipt").string(), Part(acis, false));
  }
  const int deepest = 40;
  for (int level = deepest - 1; level >= 0; --level) {
    const std::string below = level == deepest - 1 ? "box.ipt" : "l" + std::to_string(level + 1) + ".iam";
    AsmWriter::Assembly assembly;
    assembly.savedPath = "C:\\Work\\Doubling\\l" + std::to_string(level) + ".iam";
    assembly.occurrences = {{"a:1", "C:\\Work\\Doubling\\" + below, "a", std::nullopt},
                            {"b:1", "C:\\Work\\Doubling\\" + below, "b", AsmWriter::Translation(2, 0, 0)}};
    AsmWriter::WriteFile((proj / ("l" + std::to_string(level) + ".iam")).string(), AsmWriter::Write(assembly));
  }
  for (const int levels : {18, 40}) {
    INVTest_LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    INV_Reader reader;
    ModelData_Model model;
    const bool read =
        reader.ReadFile(Base_UTF16String((proj / ("l" + std::to_string(deepest - levels) + ".iam")).string().c_str())) &&
        reader.Transfer(model);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << levels;
    if (levels == 18) {
      ASSERT_TRUE(read);
      EXPECT_EQ(ModelG_StructureCounts::Of(model).parts, std::uint64_t(1) << 18);
    } else {
      EXPECT_FALSE(read);
      std::size_t refusals = 0;
      for (const std::string& line : log.Lines()) {
        refusals += line.find("holds 4398046511101 occurrences") != std::string::npos;
      }
      EXPECT_EQ(refusals, 1u) << ::testing::PrintToString(log.Lines());
    }
  }
}

}  // namespace
}  // namespace project_test
}  // namespace ferrox::internal
