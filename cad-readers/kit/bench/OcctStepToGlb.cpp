// occt-step-to-glb <input.step> <output.glb>
// OpenCASCADE's own STEP to GLB pipeline, the reference the benchmarks run
// as a child process beside cad-convert, so that both sides pay the same
// process start and are measured alike (wall time, processor time of all
// threads, peak memory). It uses OpenCASCADE alone: STEPCAFControl_Reader
// with names and colours into an XCAF document, BRepMesh_IncrementalMesh
// (its parallel mode) of each part shape at cad-convert's default
// deflections (a thousandth of the part's bounding-box diagonal, 0.3 rad),
// and RWGltf_CafWriter writing binary glTF in metres, Y up.
// Exit status 0 when the file was written, 1 when a step failed, 2 on a
// usage error.
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <RWGltf_CafWriter.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cmath>
#include <cstdio>

namespace {

// Matches cad-convert's default granularity: deflection relative to each
// part's diagonal, angular deflection in radians.
constexpr double kRelativeDeflection = 1e-3;
constexpr double kAngularDeflection = 0.3;

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "occt-step-to-glb: %s: %s\n", what, path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: occt-step-to-glb <input.step> <output.glb>\n");
    return 2;
  }
  const char* input = argv[1];
  const char* output = argv[2];
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetColorMode(true);
  reader.SetNameMode(true);
  if (reader.ReadFile(input) != IFSelect_RetDone) return Fail("the STEP file was not read", input);
  if (!reader.Transfer(document)) return Fail("the STEP file was not transferred", input);

  // Each part's shape once, however often it is placed: its triangulation
  // is stored on the shared shape.
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence labels;
  shapes->GetShapes(labels);
  for (const TDF_Label& label : labels) {
    if (XCAFDoc_ShapeTool::IsAssembly(label)) continue;
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsVoid()) continue;
    const double diagonal = std::sqrt(box.SquareExtent());
    if (!(diagonal > 0) || !std::isfinite(diagonal)) continue;
    BRepMesh_IncrementalMesh(shape, diagonal * kRelativeDeflection, false, kAngularDeflection, true);
  }

  RWGltf_CafWriter writer(output, true);
  writer.ChangeCoordinateSystemConverter().SetInputLengthUnit(0.001);
  writer.ChangeCoordinateSystemConverter().SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  TColStd_IndexedDataMapOfStringString info;
  if (!writer.Perform(document, info, Message_ProgressRange())) return Fail("the GLB file was not written", output);
  document->Close();
  return 0;
}
