// The kit's STEP path against OpenCASCADE's own: reading and transferring a
// STEP file of many parts, meshing it at medium granularity, and writing
// GLB. Each pair's reference does the same work with OpenCASCADE alone
// (STEPCAFControl_Reader into an XCAF document, BRepMesh_IncrementalMesh of
// each free shape with the kit's deflections, RWGltf_CafWriter), so the
// ratio shows what the kit adds. The next pair reads the largest real STEP
// file without transferring it; the last writes a mesh part as STEP, the
// kit's way against OpenCASCADE's writer given the same faceted shell.
#include <benchmark/benchmark.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <RWGltf_CafWriter.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KwBenchBrief.h"
#include "kit/Exchange/Exchange_FacetedShell.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/STEP/STEP_TranslatorSetup.h"

namespace {

using namespace ferrox;

// The fixtures' files of 50 and 10 distinct bracket parts (ferroxFixtures).
std::string StepFile(int parts) {
  // Any count above 10 opens the file of 50 parts; 10 itself opens the small one.
  return std::string(FERROX_FIXTURES_DIR) + (parts > 10 ? "/asm50.step" : "/asm10.step");
}

// The two sizes are the part counts of the two fixture files, so StepFile's test at 10 tells them
// apart. A new size needs a fixture and a branch there.
int Parts() { return kw::benchSize(50, 10); }

// Meshing runs only after both the read and the transfer succeed; otherwise the model comes back
// as it stands, unmeshed.
ModelData_Model KitReadMesh(const std::string& path) {
  STEP_Reader reader;
  ModelData_Model model;
  if (!reader.ReadFile(Base_UTF16String(path)) || !reader.Transfer(model)) {
    return model;
  }
  // Granularity 1 is the medium one. ReferenceReadMesh spells out the matching deflections by
  // hand, so a change here must be made there too, or the two sides mesh differently.
  ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, true)).Compute(model);
  return model;
}

// The document is returned open, and the caller must Close it: the application keeps its own hold
// on each open document, so letting the handle go would not free it and the models would pile up
// over the iterations.
Handle(TDocStd_Document) ReferenceReadMesh(const std::string& path) {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  // The modes steer what Transfer puts into the document, so they are set before it.
  reader.SetColorMode(true);
  reader.SetNameMode(true);
  reader.ReadFile(path.c_str());
  reader.Transfer(document);
  TDF_LabelSequence roots;
  // Free shapes are those no other shape refers to. Parts inside an assembly are reached through
  // its root, so they are not listed again here.
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
  for (const TDF_Label& root : roots) {
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(root);
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    // SquareExtent is the squared diagonal, hence the root: a box of 300 x 400 x 1200 has a
    // diagonal of 1300 and gets a linear deflection of 1.3. The first flag, false, makes that an
    // absolute length, 0.3 is the angle in radians and the last flag meshes in parallel. The
    // constructor does the meshing and stores the triangles in the faces, which the local shape
    // shares with the document, so the GLB writer finds them there.
    BRepMesh_IncrementalMesh(shape, std::sqrt(box.SquareExtent()) / 1000, false, 0.3, true);
  }
  return document;
}

// The process id keeps runs side by side from writing the same file. Both GLB benchmarks of one
// process share the name, and each removes the file when it ends.
std::string GlbPath() {
  return (boost::filesystem::temp_directory_path() / ("ferroxStepBench-" + std::to_string(::getpid()) + ".glb"))
      .native();
}

void BM_KitStepReadMesh(benchmark::State& state) {
  const std::string path = StepFile(Parts());
  for (auto _ : state) {
    // The temporary model is destroyed inside the timed loop, just as the reference closes its
    // document there, so both sides pay for freeing their result.
    benchmark::DoNotOptimize(KitReadMesh(path));
  }
}

void BM_KitStepReadMesh_Reference(benchmark::State& state) {
  const std::string path = StepFile(Parts());
  for (auto _ : state) {
    Handle(TDocStd_Document) document = ReferenceReadMesh(path);
    document->Close();
  }
}

void BM_KitStepToGlb(benchmark::State& state) {
  const std::string path = StepFile(Parts());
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
  const std::string path = StepFile(Parts());
  const std::string glb = GlbPath();
  for (auto _ : state) {
    Handle(TDocStd_Document) document = ReferenceReadMesh(path);
    // The flag true asks for the binary form, one GLB file.
    RWGltf_CafWriter writer(glb.c_str(), true);
    // glTF is in metres with Y up, while the document is taken as millimetres with Z up: a point
    // 50 mm up the Z axis ends 0.05 m up the Y axis. Both settings must stand before Perform.
    writer.ChangeCoordinateSystemConverter().SetInputLengthUnit(0.001);
    writer.ChangeCoordinateSystemConverter().SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
    TColStd_IndexedDataMapOfStringString info;
    writer.Perform(document, info, Message_ProgressRange());
    document->Close();
  }
  ::unlink(glb.c_str());
}

// The largest real STEP file beside the repository (KW_REALDATA_DIR names
// another folder), or empty.
std::string LargestRealFile() {
  const char* dir = std::getenv("KW_REALDATA_DIR");
  const boost::filesystem::path root(dir != nullptr ? dir : FERROX_REALDATA_DIR);
  std::string largest;
  std::uintmax_t size = 0;
  for (const char* folder : {"step", "inventor"}) {
    // A directory_iterator on a folder that does not exist throws, so either folder may be absent.
    if (!boost::filesystem::is_directory(root / folder)) continue;
    for (const auto& entry : boost::filesystem::directory_iterator(root / folder)) {
      std::string extension = entry.path().extension().string();
      // Lower case lets ".STP" match too. The cast to unsigned char is needed because tolower is
      // undefined for negative values.
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (extension != ".stp" && extension != ".step") continue;
      // The strict comparison from 0 means an empty file is never chosen, and of two equal sizes
      // the first one met stays.
      if (boost::filesystem::file_size(entry.path()) > size) {
        size = boost::filesystem::file_size(entry.path());
        largest = entry.path().string();
      }
    }
  }
  return largest;
}

// Reading alone, no transfer: the kit's reading is OpenCASCADE's parse with
// the kit's checks of the text and of the loaded model around it, so the
// ratio less one is what the checks cost (at most a tenth).
void BM_KitStepCheckedRead(benchmark::State& state) {
  // The folder search stays outside the timed loop.
  const std::string path = LargestRealFile();
  if (path.empty()) {
    state.SkipWithError("no real STEP file beside the repository");
    // SkipWithError does not leave the function; without the return the loop would go on to read
    // an empty path.
    return;
  }
  for (auto _ : state) {
    STEP_Reader reader;
    if (!reader.ReadFile(Base_UTF16String(path))) state.SkipWithError("the kit refused the file");
  }
}

void BM_KitStepCheckedRead_Reference(benchmark::State& state) {
  const std::string path = LargestRealFile();
  if (path.empty()) {
    state.SkipWithError("no real STEP file beside the repository");
    return;
  }
  for (auto _ : state) {
    STEPCAFControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) state.SkipWithError("OpenCASCADE refused the file");
  }
}

// A torus of about `triangles` triangles (two per quad of its grid), one set.
ModelData_IndexedTriangleSet Torus(int triangles) {
  // The grid has about 1.25 times as many steps around the ring as across the tube. For 100000
  // triangles that is sqrt(62500) = 250 around and 50000 / 250 = 200 across, exactly 100000; for
  // 5000 it is 55 and 45, so rounding down leaves 4950. The minimum of 3 keeps both circles from
  // collapsing.
  const int around = std::max(3, static_cast<int>(std::sqrt(triangles / 2.0 * 1.25)));
  const int across = std::max(3, triangles / 2 / around);
  ModelData_IndexedTriangleSet::Floats positions;
  ModelData_IndexedTriangleSet::Indices indices;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      const double u = 2 * pi * i / around, v = 2 * pi * j / across;
      // The ring's radius is 50 and the tube's 15, so the torus spans -65 to 65 in X and Y and -15
      // to 15 in Z.
      positions.push_back(static_cast<float>((50 + 15 * std::cos(v)) * std::cos(u)));
      positions.push_back(static_cast<float>((50 + 15 * std::cos(v)) * std::sin(u)));
      positions.push_back(static_cast<float>(15 * std::sin(v)));
      // The remainders join the last row and column to the first: with 250 steps around, at(250,
      // 0) is point 0 again. The surface closes without doubled points at the seam.
      const auto at = [&](int a, int b) { return static_cast<std::uint32_t>((a % around) * across + b % across); };
      // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run counter-clockwise
      // seen from outside, so the normals point outwards.
      indices.insert(indices.end(),
                     {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return ModelData_IndexedTriangleSet(positions, {}, indices);
}

int FacetedTriangles() { return kw::benchSize(100000, 5000); }

std::string FacetedStepPath() {
  return (boost::filesystem::temp_directory_path() / ("ferroxStepBench-" + std::to_string(::getpid()) + ".step"))
      .native();
}

void BM_KitFacetedStepWrite(benchmark::State& state) {
  STEP_TranslatorSetup::Init();
  ModelData_Part part = ModelData_Part::Create("Torus");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  poly.Add(Torus(FacetedTriangles()));
  part.AddRepresentation(poly);
  ModelData_Model model;
  model.AddRoot(part);
  const std::string path = FacetedStepPath();
  // The model is built once, before the timing. The writer starts from plain triangles, so
  // whatever it does to turn them into STEP shapes is timed.
  for (auto _ : state) {
    STEP_Writer writer;
    writer.Transfer(model);
    if (!writer.WriteFile(Base_UTF16String(path))) state.SkipWithError("the STEP write failed");
  }
  ::unlink(path.c_str());
}

void BM_KitFacetedStepWrite_Reference(benchmark::State& state) {
  STEP_TranslatorSetup::Init();
  // The shell comes ready-made from the kit's own helper, outside the timing, so the loop measures
  // OpenCASCADE's document, transfer and write alone.
  const TopoDS_Shell shell = Exchange_FacetedShell::Make(Torus(FacetedTriangles()), gp_Trsf());
  const std::string path = FacetedStepPath();
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    // The flag false adds the shell as one plain shape, not as an assembly.
    XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(shell, false);
    STEPCAFControl_Writer writer;
    // Write runs only if Transfer succeeded, and either failure is reported the same way.
    if (!writer.Transfer(document, STEPControl_AsIs) || writer.Write(path.c_str()) != IFSelect_RetDone) {
      state.SkipWithError("OpenCASCADE's STEP write failed");
    }
    document->Close();
  }
  ::unlink(path.c_str());
}

}  // namespace

// Each benchmark stands before its _Reference partner, and all report milliseconds, so the times
// of a pair divide directly.
BENCHMARK(BM_KitStepReadMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepReadMesh_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepToGlb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepToGlb_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepCheckedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitStepCheckedRead_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFacetedStepWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFacetedStepWrite_Reference)->Unit(benchmark::kMillisecond);
