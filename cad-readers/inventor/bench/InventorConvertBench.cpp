// cad-convert converting an Inventor assembly to GLB beside OpenCASCADE's own
// STEP to GLB pipeline (ferroxOcctStepToGlb: STEPCAFControl_Reader,
// BRepMesh_IncrementalMesh, RWGltf_CafWriter) converting the STEP file of the
// same product. Both run as child processes, as a user would call them, so
// both pay the process start and are measured alike: the real time is the
// wall clock; the counters give the children's processor time of all
// threads per iteration (child_cpu_ms), the wall time over it (wall_per_cpu:
// 1 on one thread, 0.125 when eight cores are busy throughout), the largest
// peak resident size (peak_MiB) and the output's size.
//
// The pairs:
//  - Falcon: the real motor assembly and the STEP file its vendor published
//    (KW_REALDATA_DIR/inventor); skipped where they are missing.
//  - Generated: an assembly of 500 distinct parts (plates with six through
//    holes, each of other dimensions) placed 5,000 times, ten
//    sub-assemblies each placing every part once, and the STEP file the kit
//    writes of it (20 parts placed 80 times in a brief run).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "KwBenchBrief.h"
#include "KwBenchProcess.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Model.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

struct Product {
  std::string native;  // the Inventor assembly
  std::string step;    // the same product as STEP
  std::string missing;  // why the pair cannot run, when it cannot
};

// A private scratch folder, removed with everything in it at exit.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (boost::filesystem::temp_directory_path() / "InventorConvertBench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) myPath = pattern;
  }
  ~ScratchFolder() {
    boost::system::error_code ignored;
    if (!myPath.empty()) boost::filesystem::remove_all(myPath, ignored);
  }
  const boost::filesystem::path& Path() const { return myPath; }

private:
  boost::filesystem::path myPath;
};

const ScratchFolder& Scratch() {
  static const ScratchFolder folder;
  return folder;
}

const Product& Falcon() {
  static const Product product = [] {
    const char* dir = std::getenv("KW_REALDATA_DIR");
    const boost::filesystem::path root = boost::filesystem::path(dir != nullptr ? dir : FERROX_REALDATA_DIR) / "inventor";
    Product made;
    made.native = (root / "Falcon_Motor_Short_Shaft_217-6958.iam").string();
    made.step = (root / "Falcon_Motor_Short_Shaft_217-6958.STEP").string();
    if (!boost::filesystem::is_regular_file(made.native) || !boost::filesystem::is_regular_file(made.step))
      made.missing = "the Falcon motor assembly and its STEP file are not in " + root.string();
    return made;
  }();
  return product;
}

std::string Stored(const std::string& relative) { return "C:\\Work\\Generated\\" + relative; }

int GeneratedParts() { return kw::benchSize(500, 20); }
int GeneratedSubAssemblies() { return kw::benchSize(10, 4); }

const Product& Generated() {
  static const Product product = [] {
    Product made;
    if (Scratch().Path().empty()) {
      made.missing = "no scratch folder";
      return made;
    }
    const boost::filesystem::path folder = Scratch().Path() / "generated";
    const int parts = GeneratedParts(), subs = GeneratedSubAssemblies();
    for (int p = 0; p < parts; ++p) {
      ACISTest_Writer acis;
      acis.Plate(19, 20.0 + 0.1 * p, 12.0 + 0.05 * p, 3.0, 1.5 + 0.001 * p, 3, 2);
      INVTest_PartWriter::Part part;
      INVTest_PartWriter::Body body;
      body.id = 19;
      part.bodies = {body};
      part.acis = acis.Finish();
      INVTest_AssemblyWriter::WriteFile((folder / ("plate" + std::to_string(p) + ".ipt")).string(),
                                        INVTest_PartWriter::Write(part));
    }
    INVTest_AssemblyWriter::Assembly root;
    root.savedPath = Stored("generated.iam");
    for (int s = 0; s < subs; ++s) {
      const std::string name = "row" + std::to_string(s) + ".iam";
      INVTest_AssemblyWriter::Assembly sub;
      sub.savedPath = Stored(name);
      for (int p = 0; p < parts; ++p) {
        const std::string document = "plate" + std::to_string(p) + ".ipt";
        sub.occurrences.push_back({"", Stored(document), "plate" + std::to_string(p),
                                   INVTest_AssemblyWriter::Translation(40.0 * (p % 25), 25.0 * (p / 25), 0),
                                   static_cast<std::uint32_t>(p + 1)});
      }
      INVTest_AssemblyWriter::WriteFile((folder / name).string(), INVTest_AssemblyWriter::Write(sub));
      root.occurrences.push_back({"", Stored(name), "row" + std::to_string(s),
                                  INVTest_AssemblyWriter::Translation(0, 0, 10.0 * s),
                                  static_cast<std::uint32_t>(s + 1)});
    }
    made.native = (folder / "generated.iam").string();
    INVTest_AssemblyWriter::WriteFile(made.native, INVTest_AssemblyWriter::Write(root));

    INV_Reader reader;
    ModelData_Model model;
    STEP_Writer writer;
    made.step = (folder / "generated.step").string();
    if (!reader.ReadFile(Base_UTF16String(made.native.c_str())) || !reader.Transfer(model) ||
        !writer.Transfer(model) || !writer.WriteFile(Base_UTF16String(made.step.c_str())))
      made.missing = "the generated assembly was not written as STEP";
    return made;
  }();
  return product;
}

// Runs the program on the input once per iteration, writing the output in
// the scratch folder, and sets the counters.
void RunConversion(benchmark::State& state, const std::string& program, const std::string& input,
                   const std::string& missing) {
  if (!missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  if (!boost::filesystem::exists(program)) {
    state.SkipWithError((program + " is not built").c_str());
    return;
  }
  // The output goes to the private folder only, never to the working one.
  if (Scratch().Path().empty()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string output = (Scratch().Path() / "out.glb").string();
  kwbench::ChildUsage usage;
  double wallSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = kwbench::runQuietly(program, {input, output}, usage);
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError((program + " failed on " + input + " (exit status " + std::to_string(status) + ")").c_str());
      return;
    }
  }
  state.counters["child_cpu_ms"] = benchmark::Counter(1e3 * usage.cpuSeconds, benchmark::Counter::kAvgIterations);
  state.counters["wall_per_cpu"] = usage.cpuSeconds > 0 ? wallSeconds / usage.cpuSeconds : 0;
  state.counters["peak_MiB"] = usage.peakMiB;
  boost::system::error_code ignored;
  state.counters["output_bytes"] = double(boost::filesystem::file_size(output, ignored));
  boost::filesystem::remove(output, ignored);
}

void BM_InventorConvertFalcon(benchmark::State& state) {
  RunConversion(state, FERROX_CAD_CONVERT, Falcon().native, Falcon().missing);
}

void BM_InventorConvertFalcon_Reference(benchmark::State& state) {
  RunConversion(state, FERROX_OCCT_STEP_TO_GLB, Falcon().step, Falcon().missing);
}

void BM_InventorConvertGenerated(benchmark::State& state) {
  RunConversion(state, FERROX_CAD_CONVERT, Generated().native, Generated().missing);
  state.SetItemsProcessed(state.iterations() * GeneratedParts() * GeneratedSubAssemblies());
}

void BM_InventorConvertGenerated_Reference(benchmark::State& state) {
  RunConversion(state, FERROX_OCCT_STEP_TO_GLB, Generated().step, Generated().missing);
  state.SetItemsProcessed(state.iterations() * GeneratedParts() * GeneratedSubAssemblies());
}

BENCHMARK(BM_InventorConvertFalcon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InventorConvertFalcon_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InventorConvertGenerated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InventorConvertGenerated_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
