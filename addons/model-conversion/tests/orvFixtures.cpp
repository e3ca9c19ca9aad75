// Writes the STEP fixtures of the add-on's tests into a folder:
//   box.step       one 40 x 30 x 20 mm box
//   cylinder.step  one cylinder, radius 10 mm, height 30 mm
//   assembly.step  an assembly holding two instances of one box part
//   empty.step     a valid file without any shape
//   asm10.step, asm50.step  10 and 50 B-rep parts (cylinders side by side)
//   box.igs        the box as IGES
//   box.wrl        the box meshed, as VRML 2.0 (12 triangles)
//   bench.3dxml    the 3DXML test writer's bench archive (728 visible
//                  triangles), where the tree builds the test writer
// Usage: orvFixtures <folder>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <VrmlAPI_Writer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#if defined(ORV_WITH_3DXML_FIXTURE)
#include <cstdint>
#include <fstream>
#include <vector>

#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#endif

#include <fstream>
#include <iostream>
#include <string>

namespace {

Handle(TDocStd_Document) newDocument() {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  return document;
}

bool writeDocument(const Handle(TDocStd_Document)& document, const std::string& path) {
  STEPCAFControl_Writer writer;
  writer.SetNameMode(true);
  if (!writer.Transfer(document, STEPControl_AsIs)) return false;
  return writer.Write(path.c_str()) == IFSelect_RetDone;
}

bool writeShape(const TopoDS_Shape& shape, const std::string& path) {
  const Handle(TDocStd_Document) document = newDocument();
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(shape, false);
  return writeDocument(document, path);
}

bool writeAssembly(const std::string& path) {
  const Handle(TDocStd_Document) document = newDocument();
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const TDF_Label part = shapes->AddShape(BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape(), false);
  const TDF_Label assembly = shapes->NewShape();
  gp_Trsf moved;
  moved.SetTranslation(gp_Vec(20.0, 0.0, 0.0));
  shapes->AddComponent(assembly, part, TopLoc_Location());
  shapes->AddComponent(assembly, part, TopLoc_Location(moved));
  shapes->UpdateAssemblies();
  return writeDocument(document, path);
}

bool writeParts(int count, const std::string& path) {
  const Handle(TDocStd_Document) document = newDocument();
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  for (int i = 0; i < count; ++i) {
    const gp_Ax2 axis(gp_Pnt(30.0 * i, 0.0, 0.0), gp::DZ());
    shapes->AddShape(BRepPrimAPI_MakeCylinder(axis, 10.0 + 0.1 * i, 20.0 + i).Shape(), false);
  }
  return writeDocument(document, path);
}

bool writeIges(const TopoDS_Shape& shape, const std::string& path) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  if (!writer.AddShape(shape)) return false;
  writer.ComputeModel();
  return writer.Write(path.c_str());
}

bool writeVrml(const TopoDS_Shape& shape, const std::string& path) {
  BRepMesh_IncrementalMesh mesh(shape, 0.1);
  (void)mesh;
  VrmlAPI_Writer writer;
  writer.SetRepresentation(VrmlAPI_ShadedRepresentation);
  return writer.Write(shape, path.c_str(), 2);
}

// A file with its header and an empty data section.
bool writeEmpty(const std::string& path) {
  std::ofstream file(path);
  file << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('empty'),'2;1');\n"
          "FILE_NAME('empty.step','2027-01-01T00:00:00',(''),(''),'','','');\n"
          "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\nENDSEC;\n"
          "END-ISO-10303-21;\n";
  return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orvFixtures <folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  const bool written = writeShape(BRepPrimAPI_MakeBox(40.0, 30.0, 20.0).Shape(), folder + "/box.step") &&
                       writeShape(BRepPrimAPI_MakeCylinder(10.0, 30.0).Shape(), folder + "/cylinder.step") &&
                       writeAssembly(folder + "/assembly.step") && writeEmpty(folder + "/empty.step") &&
                       writeParts(10, folder + "/asm10.step") && writeParts(50, folder + "/asm50.step") &&
                       writeIges(BRepPrimAPI_MakeBox(40.0, 30.0, 20.0).Shape(), folder + "/box.igs") &&
                       writeVrml(BRepPrimAPI_MakeBox(40.0, 30.0, 20.0).Shape(), folder + "/box.wrl");
#if defined(ORV_WITH_3DXML_FIXTURE)
  const std::vector<std::uint8_t> bench =
      ferrox::testing::DS3DXMLTest_ZipWriter::Make(ferrox::testing::DS3DXMLTest_Documents::Bench());
  std::ofstream(folder + "/bench.3dxml", std::ios::binary)
      .write(reinterpret_cast<const char*>(bench.data()), static_cast<std::streamsize>(bench.size()));
#endif
  if (!written) std::cerr << "orvFixtures: could not write the fixtures into " << folder << "\n";
  return written ? 0 : 1;
}
