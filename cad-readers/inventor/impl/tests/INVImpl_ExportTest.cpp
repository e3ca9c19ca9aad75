// An Inventor part read through INV_Reader and written by the kit's STEP and
// glTF writers: OpenCASCADE reads the STEP file back with the fed shape's
// solid, seven faces, volume, area and red top face; the GLB holds the grey and red
// materials.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <boost/filesystem.hpp>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_TempFolder.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox::internal {
namespace {

using Writer = INVTest_PartWriter;

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// path goes back to a caller who opens the file. The name is appended as it is, with no separator
// added here.
std::string SaveDocument(const Writer::Bytes& bytes, const std::string& name) {
  const std::string path = INVTest_TempFolder::OfProgram() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// With no density given, the mass of the volume properties is the plain volume, in the cube of the
// shape's own unit: mm³ for the shapes measured here.
double Volume(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  return props.Mass();
}

// The same for surfaces: the mass is the summed area of the faces, the hole's wall included.
double Area(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(shape, props);
  return props.Mass();
}

TEST(INVImplExport, PartToSTEPAndGLB) {
  ACISTest_Writer acis;
  acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
  Writer::Part part;
  Writer::Body block;
  // The same 19 is given to BlockWithHole above; keep the two equal when changing either.
  block.id = 19;
  // Only face 2 of the block gets a colour of its own. The other six keep the default, which is
  // why the GLB is expected to hold two materials.
  block.faces.push_back({2, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  part.bodies = {block};
  part.acis = acis.Finish();
  const std::string path = SaveDocument(Writer::Write(part), "export.ipt");

  INV_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Part kitPart(ModelData_Model::ElementIterator(model).Next());
  const std::vector<ModelData_Shape> roots = kitPart.BRepRepresentation().Roots();
  ASSERT_EQ(roots.size(), 1u);
  // Measured before any writing, these values are checked against the exact formulas first and
  // then serve as the reference for the shape read back from STEP.
  const double volume = Volume(roots[0].Shape()), area = Area(roots[0].Shape());
  // The model is in millimetres (the default): the data's centimetres are
  // scaled.
  EXPECT_EQ(model.LengthUnit(), Base_LU_Millimeters);
  const double pi = std::acos(-1.0);
  // The hole of radius 0.5 through the height of 2 removes π · 0.25 · 2 = π/2 cm³ from 4 · 3 · 2 =
  // 24. One cm³ is 1000 mm³, giving about 22429.2.
  EXPECT_NEAR(volume, (24.0 - pi / 2) * 1000, 22429.2 * 1e-7);
  // The box has 2 · (12 + 8 + 6) = 52 cm². The hole takes two discs away (π/2) and adds its wall
  // (2π · 0.5 · 2 = 2π), so 1.5π is added. One cm² is 100 mm².
  EXPECT_NEAR(area, (52.0 + 1.5 * pi) * 100, 5671.2 * 1e-7);

  const std::string step = INVTest_TempFolder::OfProgram() + "export.step";
  STEP_Writer stepWriter;
  ASSERT_TRUE(stepWriter.Transfer(model));
  ASSERT_TRUE(stepWriter.WriteFile(Base_UTF16String(step.c_str())));
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader stepReader;
  // The modes steer what Transfer puts into the document, so they are set before it.
  stepReader.SetColorMode(true);
  stepReader.SetNameMode(true);
  ASSERT_EQ(stepReader.ReadFile(step.c_str()), IFSelect_RetDone);
  ASSERT_TRUE(stepReader.Transfer(document));
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  // Free shapes are those no assembly refers to; a single part must give exactly one. The sequence
  // counts from 1.
  TDF_LabelSequence free;
  shapes->GetFreeShapes(free);
  ASSERT_EQ(free.Length(), 1);
  const TopoDS_Shape read = shapes->GetShape(free.Value(1));
  // The maps keep a shape once however often it is reached, so the extents count distinct solids
  // and faces.
  TopTools_IndexedMapOfShape solids, faces;
  TopExp::MapShapes(read, TopAbs_SOLID, solids);
  TopExp::MapShapes(read, TopAbs_FACE, faces);
  EXPECT_EQ(solids.Extent(), 1);
  // Six sides of the block and the wall of the hole.
  EXPECT_EQ(faces.Extent(), 7);
  // OpenCASCADE reads STEP in millimetres too.
  EXPECT_NEAR(Volume(read), volume, volume * 1e-7);
  EXPECT_NEAR(Area(read), area, area * 1e-7);
  int red = 0;
  for (int i = 1; i <= faces.Extent(); ++i) {
    Quantity_Color colour;
    // A colour may be attached to the shape or to an instance of it, so both lookups are tried.
    // The limits are loose, but no grey passes them, as its red and green are equal.
    if ((colours->GetColor(faces(i), XCAFDoc_ColorSurf, colour) ||
         colours->GetInstanceColor(faces(i), XCAFDoc_ColorSurf, colour)) &&
        colour.Red() > 0.5 && colour.Green() < 0.3) {
      ++red;
    }
  }
  EXPECT_EQ(red, 1);
  XCAFApp_Application::GetApplication()->Close(document);

  const std::string glb = INVTest_TempFolder::OfProgram() + "export.glb";
  GLTF_Writer gltfWriter;
  ASSERT_TRUE(gltfWriter.Transfer(model));
  ASSERT_TRUE(gltfWriter.WriteFile(Base_UTF16String(glb.c_str())));
  std::ifstream in(glb, std::ios::binary);
  // The braces matter: with parentheses this line would declare a function instead of a string.
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  std::size_t materials = 0;
  // The JSON part of a GLB is plain text, so a text search is enough. It counts factors, not
  // materials: a material written without a baseColorFactor would be missed.
  for (std::size_t at = bytes.find("baseColorFactor"); at != std::string::npos;
       at = bytes.find("baseColorFactor", at + 1)) {
    ++materials;
  }
  EXPECT_EQ(materials, 2u);
}

// An assembly read through INV_Reader: one instance per occurrence, the
// placed part shared and its B-rep built from the part document found where
// the moved project keeps it, placements in millimetres, and the document
// that cannot be found filed against its instance. The STEP file written
// from it holds both solids.
TEST(INVImplExport, AssemblyToSTEP) {
  const INVTest_TempFolder folder("invimpl-assembly");
  const boost::filesystem::path proj = boost::filesystem::path(folder.Path()) / "proj";
  boost::filesystem::create_directories(proj / "parts");
  ACISTest_Writer acis;
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
  Writer::Part part;
  Writer::Body body;
  body.id = 19;
  part.bodies = {body};
  part.acis = acis.Finish();
  INVTest_AssemblyWriter::WriteFile((proj / "parts/block.ipt").string(), Writer::Write(part));
  INVTest_AssemblyWriter::Assembly assembly;
  // The recorded folders belong to the saving machine; only the tail parts\block.ipt matches the
  // folder made above. No gone.ipt is written. Translations are in centimetres.
  assembly.occurrences = {
      {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::Identity()},
      {"block:2", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::Translation(10, 0, 0)},
      {"gone:1", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", INVTest_AssemblyWriter::Identity()}};
  const std::string path = (proj / "assembly.iam").string();
  INVTest_AssemblyWriter::WriteFile(path, INVTest_AssemblyWriter::Write(assembly));

  INV_Reader reader;
  ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.c_str())));
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  const ModelData_Assembly root(ModelData_Model::ElementIterator(model).Next());
  ASSERT_EQ(root.TypeId(), ModelData_TI_Assembly);
  const std::vector<ModelData_Instance> instances = root.Instances();
  // The occurrence whose document is missing still gets its instance, so the indexes below follow
  // the order of the occurrences.
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_TRUE(instances[0].Reference() == instances[1].Reference());
  // 10 cm in the document becomes 100 mm.
  EXPECT_NEAR(instances[1].Transformation().Trsf().TranslationPart().X(), 100.0, 1e-9);
  const ModelData_Part block(instances[0].Reference());
  const std::vector<ModelData_Shape> roots = block.BRepRepresentation().Roots();
  ASSERT_EQ(roots.size(), 1u);
  // The part's own shape, without placement: 4 · 3 · 2 = 24 cm³, or 24000 mm³.
  EXPECT_NEAR(Volume(roots[0].Shape()), 24000.0, 24000.0 * 1e-9);
  const auto& missing = reader.MissingReferences();
  // The map is keyed by instance. The count is asserted first because at() throws for an absent
  // key.
  ASSERT_EQ(missing.count(instances[2]), 1u);
  EXPECT_EQ(missing.at(instances[2])[0].ToUTF8().String(), (proj / "parts/gone.ipt").string());

  const std::string step = INVTest_TempFolder::OfProgram() + "assembly.step";
  STEP_Writer stepWriter;
  ASSERT_TRUE(stepWriter.Transfer(model));
  ASSERT_TRUE(stepWriter.WriteFile(Base_UTF16String(step.c_str())));
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader stepReader;
  ASSERT_EQ(stepReader.ReadFile(step.c_str()), IFSelect_RetDone);
  ASSERT_TRUE(stepReader.Transfer(document));
  TDF_LabelSequence free;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(free);
  ASSERT_EQ(free.Length(), 1);
  const TopoDS_Shape read = XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetShape(free.Value(1));
  TopTools_IndexedMapOfShape solids;
  TopExp::MapShapes(read, TopAbs_SOLID, solids);
  // Both blocks may share one geometry, but their locations differ, so the map keeps them apart.
  // The missing part adds no solid.
  EXPECT_EQ(solids.Extent(), 2);
  EXPECT_NEAR(Volume(read), 48000.0, 48000.0 * 1e-7);
  XCAFApp_Application::GetApplication()->Close(document);
}

}  // namespace
}  // namespace ferrox::internal
