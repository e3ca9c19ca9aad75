// Pairs: the converter's read, process and write of a STEP file of B-rep
// parts against OpenCASCADE doing the same directly (reader, mesher with the
// medium deflections, glTF writer); the reduction run of tsnx with its pipe
// and console-bar reader against a bare spawn of the same arguments with
// standard output to /dev/null.

#include <benchmark/benchmark.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafWriter.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "FerroxModelConverter.h"
#include "KwBenchBrief.h"
#include "ReductionArguments.h"
#include "ReductionRun.h"

// Handed to posix_spawn further down; POSIX leaves the declaration of this variable to the
// program.
extern char** environ;

namespace {

// Both conversion benchmarks get their input here, so a brief run switches the two to the same
// other file and the pair stays comparable.
std::string stepInput() { return std::string(ORV_CAD_FIXTURES_DIR) + (kw::benchBrief() ? "/asm10.step" : "/asm50.step"); }

std::string scratchFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void BM_ConvertStepToGlb(benchmark::State& state) {
  const std::string input = stepInput();
  const std::string output = scratchFile("orv-bench-convert.glb");
  for (auto _ : state) {
    // A new converter each time puts its construction inside the measurement and lets no state
    // carry over between iterations.
    orv::FerroxModelConverter converter;
    converter.read(input);
    converter.process();
    converter.write(output);
    benchmark::DoNotOptimize(converter.stats.triangleCount);
  }
}
BENCHMARK(BM_ConvertStepToGlb)->Unit(benchmark::kMillisecond);

void BM_ConvertStepToGlb_Reference(benchmark::State& state) {
  const std::string input = stepInput();
  const std::string output = scratchFile("orv-bench-reference.glb");
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(true);
    reader.SetColorMode(true);
    // Transfer fills the document only after ReadFile succeeded. SkipWithError does not leave the
    // loop by itself, hence the break.
    if (reader.ReadFile(input.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
      state.SkipWithError("the reference could not read the file");
      break;
    }
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence labels;
    shapes->GetFreeShapes(labels);
    for (const TDF_Label& label : labels) {
      const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
      Bnd_Box box;
      BRepBndLib::Add(shape, box);
      // The linear deflection follows the size of each free shape: a box of 3 by 4 by 12 has a
      // square extent of 169, so a diagonal of 13 and a deflection of 0.013, leaving aside the
      // box's gap. The deflection is absolute (false), the angular one is 0.3 radians, and the
      // last argument turns on parallel meshing.
      const double diagonal = std::sqrt(box.SquareExtent());
      BRepMesh_IncrementalMesh(shape, diagonal / 1000.0, false, 0.3, true);
    }
    // The mesher stored its triangles in the shapes the document shares, which is where the writer
    // finds them, so meshing has to come first. The true asks for binary glTF.
    RWGltf_CafWriter writer(output.c_str(), true);
    writer.Perform(document, TColStd_IndexedDataMapOfStringString(), Message_ProgressRange());
    XCAFApp_Application::GetApplication()->Close(document);
  }
}
BENCHMARK(BM_ConvertStepToGlb_Reference)->Unit(benchmark::kMillisecond);

// One source of arguments for both reduction benchmarks, so their difference is not due to a
// different command line.
std::vector<std::string> reductionArguments() {
  return orv::reductionArguments(ORV_TSNX, ORV_SCAN, scratchFile("orv-bench-reduced.glb"), 0.5f, false);
}

void BM_ReductionOverhead(benchmark::State& state) {
  const auto arguments = reductionArguments();
  for (auto _ : state) {
    int highest = 0;
    // The callback keeps the latest percentage reported, giving the progress reading a visible
    // effect.
    const int code = orv::runReduction(arguments, [&](int percent) { highest = percent; });
    if (code != 0) state.SkipWithError("tsnx failed");
    benchmark::DoNotOptimize(highest);
  }
}
// The work runs in a child process: iterations are counted by wall time.
BENCHMARK(BM_ReductionOverhead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReductionOverhead_Reference(benchmark::State& state) {
  const auto arguments = reductionArguments();
  std::vector<char*> argv;
  // The pointers refer to the strings in arguments, which must stay alive and unchanged while argv
  // is in use. The array is built once, outside the timed loop.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // posix_spawn returns its error instead of setting errno. When it fails, waitpid is not
    // reached, so it never waits on a pid of -1. A status of 0 means a normal exit with code 0; a
    // signal or another code counts as failure.
    if (error != 0 || waitpid(pid, &status, 0) != pid || status != 0) state.SkipWithError("tsnx failed");
  }
}
BENCHMARK(BM_ReductionOverhead_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
