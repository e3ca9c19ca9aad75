// The kit's STEP path against OpenCASCADE's own: reading and transferring a
// STEP file of many parts, meshing it at medium granularity, and writing
// GLB. Each pair's reference does the same work with OpenCASCADE alone
// (STEPCAFControl_Reader into an XCAF document, BRepMesh_IncrementalMesh of
// each free shape with the kit's deflections, RWGltf_CafWriter), so the
// ratio shows what the kit adds.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Bnd_Box.hxx>
#include <RWGltf_CafWriter.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <string>

#include "KwBenchBrief.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"

namespace {

using namespace ferrox;

// A bracket: a box with three holes, shifted per
// part so that the parts differ.
TopoDS_Shape Bracket(int index) {
  const double length = 40 + (index % 5);
  TopoDS_Shape shape = BRepPrimAPI_MakeBox(length, 20, 10).Shape();
  for (int hole = 0; hole < 3; ++hole) {
    const gp_Ax2 axis(gp_Pnt(8 + hole * (length - 16) / 2, 10, -1), gp_Dir(0, 0, 1));
    shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(axis, 3, 12).Shape()).Shape();
  }
  return shape;
}

// The STEP file of the given number of parts, written once per run.
const std::string& StepFile(int parts) {
  static std::string paths[2];
  std::string& path = paths[parts > 10 ? 1 : 0];
  if (path.empty()) {
    Base_Helper::InitStatic();
    path = (boost::filesystem::temp_directory_path() /
            ("ferroxStepBench-" + std::to_string(::getpid()) + "-" + std::to_string(parts) + ".step"))
               .native();
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    for (int i = 0; i < parts; ++i) {
      TDataStd_Name::Set(shapes->AddShape(Bracket(i), false), ("Bracket " + std::to_string(i)).c_str());
    }
    STEPCAFControl_Writer writer;
    writer.Transfer(document, STEPControl_AsIs);
    writer.Write(path.c_str());
    document->Close();
    std::atexit([] {
      for (const std::string& written : paths) {
        if (!written.empty()) ::unlink(written.c_str());
      }
    });
  }
  return path;
}

int Parts() { return kw::benchSize(50, 10); }

ModelData_Model KitReadMesh(const std::string& path) {
  STEP_Reader reader;
  ModelData_Model model;
  if (!reader.ReadFile(Base_UTF16String(path)) || !reader.Transfer(model)) {
    return model;
  }
  ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, true)).Compute(model);
  return model;
}

Handle(TDocStd_Document) ReferenceReadMesh(const std::string& path) {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetColorMode(true);
  reader.SetNameMode(true);
  reader.ReadFile(path.c_str());
  reader.Transfer(document);
  TDF_LabelSequence roots;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
  for (const TDF_Label& root : roots) {
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(root);
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    BRepMesh_IncrementalMesh(shape, std::sqrt(box.SquareExtent()) / 1000, false, 0.3, true);
  }
  return document;
}

std::string GlbPath() {
  return (boost::filesystem::temp_directory_path() / ("ferroxStepBench-" + std::to_string(::getpid()) + ".glb"))
      .native();
}

void BM_KitStepReadMesh(benchmark::State& state) {
  const std::string& path = StepFile(Parts());
  for (auto _ : state) {
    benchmark::DoNotOptimize(KitReadMesh(path));
  }
}

void BM_KitStepReadMesh_Reference(benchmark::State& state) {
  const std::string& path = StepFile(Parts());
  for (auto _ : state) {
    Handle(TDocStd_Document) document = ReferenceReadMesh(path);
    document->Close();
  }
}

void BM_KitStepToGlb(benchmark::State& state) {
  const std::string& path = StepFile(Parts());
  const std::string glb = GlbPath();
  for (auto _ : state) {
    const ModelData_Model model = KitReadMesh(path);
    GLTF_Writer writer;
    writer.Transfer(model);
    if (!writer.WriteFile(Base_UTF16String(glb))) state.SkipWithError("the GLB write failed");
  }
  ::unlink(glb.c_str());
}

void BM_KitStepToGlb_Reference(benchmark::State& state) {
  const std::string& path = StepFile(Parts());
  const std::string glb = GlbPath();
  for (auto _ : state) {
    Handle(TDocStd_Document) document = ReferenceReadMesh(path);
    RWGltf_CafWriter writer(glb.c_str(), true);
    writer.ChangeCoordinateSystemConverter().SetInputLengthUnit(0.001);
    writer.ChangeCoordinateSystemConverter().SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
    TColStd_IndexedDataMapOfStringString info;
    writer.Perform(document, info, Message_ProgressRange());
    document->Close();
  }
  ::unlink(glb.c_str());
}

}  // namespace

BENCHMARK(BM_KitStepReadMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepReadMesh_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepToGlb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepToGlb_Reference)->Unit(benchmark::kMillisecond);
