// An Inventor assembly moved from the machine it was saved on, converted by
// the kit's example program: three blocks, a sub-assembly found by the case
// rule placing two pins, and a missing part. The STEP file read back by
// OpenCASCADE holds the five solid occurrences at their composed placements;
// the GLB passes the Khronos validator.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <array>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "CadConvertRun.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_TempFolder.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox::internal {
namespace {

using Writer = INVTest_PartWriter;
using ferrox_cad_convert_test::ChildRun;
using ferrox_cad_convert_test::RunConvert;

Writer::Bytes BoxPart(double x, double y, double z) {
  ACISTest_Writer acis;
  acis.Box(19, {1, 2, 3, 4, 5, 6}, x, y, z);
  Writer::Part part;
  Writer::Body body;
  body.id = 19;
  body.faces.push_back({2, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  part.bodies = {body};
  part.acis = acis.Finish();
  return Writer::Write(part);
}

std::string Validate(const std::string& path) {
  const std::string command = "NODE_PATH='" FERROX_NODE_MODULES "' node '" FERROX_GLTF_VALIDATOR "' '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "no validator";
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  return text;
}

TEST(INVImplCadConvert, MovedAssemblyToSTEPAndGLB) {
  const INVTest_TempFolder folder("invimpl-cad-convert");
  const boost::filesystem::path root = folder.Path();
  const boost::filesystem::path proj = root / "proj";
  // block.ipt: 4 x 3 x 2 cm; pin.ipt: 1 x 1 x 3 cm.
  INVTest_AssemblyWriter::WriteFile((proj / "parts/block.ipt").string(), BoxPart(4, 3, 2));
  INVTest_AssemblyWriter::WriteFile((proj / "parts/pin.ipt").string(), BoxPart(1, 1, 3));
  INVTest_AssemblyWriter::Assembly sub;
  sub.savedPath = "C:\\Work\\Proj\\sub\\sub.iam";
  sub.occurrences = {
      {"pin:1", "C:\\Work\\Proj\\parts\\pin.ipt", "pin", INVTest_AssemblyWriter::Translation(0, 0, 5)},
      {"pin:2", "C:\\Work\\Proj\\parts\\pin.ipt", "pin", INVTest_AssemblyWriter::Translation(3, 0, 5)}};
  INVTest_AssemblyWriter::WriteFile((proj / "sub/sub.iam").string(), INVTest_AssemblyWriter::Write(sub));
  INVTest_AssemblyWriter::Assembly assembly;
  assembly.occurrences = {
      {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", std::nullopt},
      {"block:2", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::Translation(10, 0, 0)},
      {"block:3", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::RotationZ(90, 0, 10, 0)},
      {"sub:1", "C:\\Work\\Proj\\sub\\SUB.IAM", "sub", INVTest_AssemblyWriter::Translation(20, 0, 0)},
      {"gone:1", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", std::nullopt}};
  const std::string input = (proj / "assembly.iam").string();
  INVTest_AssemblyWriter::WriteFile(input, INVTest_AssemblyWriter::Write(assembly));

  const std::string step = (root / "assembly.step").string();
  const ChildRun toStep = RunConvert({input, step}, root);
  ASSERT_EQ(toStep.status, 0) << toStep.err;
  // The missing part is filed under its first candidate beside the
  // assembly.
  EXPECT_NE(toStep.out.find("missing reference: " + (proj / "parts/gone.ipt").string() + " (instance gone:1)\n"),
            std::string::npos)
      << toStep.out;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(true);
  ASSERT_EQ(reader.ReadFile(step.c_str()), IFSelect_RetDone);
  ASSERT_TRUE(reader.Transfer(document));
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence free;
  shapes->GetFreeShapes(free);
  ASSERT_EQ(free.Length(), 1);
  const TopoDS_Shape read = shapes->GetShape(free.Value(1));
  // Solids under distinct locations are distinct occurrences.
  TopTools_IndexedMapOfShape solids;
  TopExp::MapShapes(read, TopAbs_SOLID, solids);
  ASSERT_EQ(solids.Extent(), 5);
  GProp_GProps props;
  BRepGProp::VolumeProperties(read, props);
  const double volume = 3 * 24000.0 + 2 * 3000.0;  // mm^3
  EXPECT_NEAR(props.Mass(), volume, volume * 1e-7);
  // The placements composed: block:3 turned to x in [-30, 0], y in [100,
  // 140]; the pins at x 200 + [0, 10] and 200 + [30, 40], z in [50, 80].
  const auto bounds = [](const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return std::array<double, 6>{x0, y0, z0, x1, y1, z1};
  };
  std::vector<std::array<double, 6>> boxes;
  for (int i = 1; i <= solids.Extent(); ++i) boxes.push_back(bounds(solids(i)));
  std::sort(boxes.begin(), boxes.end());
  const std::vector<std::array<double, 6>> expected = {{-30, 100, 0, 0, 140, 20},
                                                       {0, 0, 0, 40, 30, 20},
                                                       {100, 0, 0, 140, 30, 20},
                                                       {200, 0, 50, 210, 10, 80},
                                                       {230, 0, 50, 240, 10, 80}};
  ASSERT_EQ(boxes.size(), expected.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (int a = 0; a < 6; ++a) EXPECT_NEAR(boxes[i][a], expected[i][a], 1e-6) << i << " " << a;
  }
  XCAFApp_Application::GetApplication()->Close(document);

  const std::string glb = (root / "assembly.glb").string();
  const ChildRun toGlb = RunConvert({input, glb}, root);
  ASSERT_EQ(toGlb.status, 0) << toGlb.err;
  // The kit's visitor counts: a part per instance (3 blocks, 2 pins, gone),
  // the instances of both assemblies, and the two assemblies.
  EXPECT_EQ(toGlb.out.rfind("parts 6, instances 7, assemblies 2, ", 0), 0u) << toGlb.out;
  const std::string verdict = Validate(glb);
  EXPECT_EQ(verdict.rfind("errors 0", 0), 0u) << verdict;
}

// An assembly whose parts were saved without a body: each is named with
// that reason, and with nothing to write the conversion fails with it
// instead of the mesher's "gives no triangles".
TEST(INVImplCadConvert, AnAssemblyOfPartsWithoutABodySaysSo) {
  const INVTest_TempFolder folder("invimpl-cad-convert-nobody");
  const boost::filesystem::path root = folder.Path();
  ACISTest_Writer acis;
  acis.History();
  acis.Begin("delta_state").Integer(2).Pointer(-1).End();
  Writer::Part empty;
  empty.acis = acis.Finish();
  INVTest_AssemblyWriter::WriteFile((root / "parts/nobody.ipt").string(), Writer::Write(empty));
  INVTest_AssemblyWriter::Assembly assembly;
  assembly.occurrences = {{"nobody:1", "C:\\Work\\Proj\\parts\\nobody.ipt", "nobody", std::nullopt},
                          {"nobody:2", "C:\\Work\\Proj\\parts\\nobody.ipt", "nobody",
                           INVTest_AssemblyWriter::Translation(10, 0, 0)}};
  const std::string input = (root / "assembly.iam").string();
  INVTest_AssemblyWriter::WriteFile(input, INVTest_AssemblyWriter::Write(assembly));
  const ChildRun run = RunConvert({input, (root / "assembly.stl").string()}, root);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cad-convert: Inventor: part \"nobody\" holds no body: its ACIS data has "
                         "its header record only"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("gives no triangles"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace ferrox::internal
