// The Inventor reader's read of an assembly beside OpenCASCADE's STEP
// reader: big.iam places 400 occurrences of 20 box parts and 5
// sub-assemblies of 20 occurrences each (500 in all; 50 in the brief run),
// read by INV_Reader (ReadFile, Transfer and the Feed of every part's B-rep)
// against STEPCAFControl_Reader reading and transferring the STEP file the
// kit writes of the same model. Each document is parsed once and each
// part's B-rep built once.
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <string>

#include "InventorStepReference.h"
#include "KwBenchBrief.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

// The generated input of both benchmarks. An empty step means that the STEP file could not be
// made; occurrences counts placed parts, not sub-assemblies.
struct Files {
  std::string assembly;
  std::string step;
  int occurrences = 0;
};

// The path recorded inside the documents, in a Windows folder, whereas the files themselves are
// written to the temporary folder under the same base names.
std::string Stored(const std::string& relative) { return "C:\\Work\\Big\\" + relative; }

// Built on the first call and kept for the whole process, so both benchmarks use the same files.
// They call it before their timing loops, which keeps the generation out of the measured time.
const Files& TheAssembly() {
  static const Files files = [] {
    Files made;
    const int parts = 20, perSub = kw::benchSize(20, 2), subs = 5, inRoot = kw::benchSize(400, 40);
    // The root's occurrence count is part of the folder name, so a brief run and a full run do not
    // overwrite each other. The folder is emptied before anything is written, so no file of an
    // earlier run can be picked up.
    const boost::filesystem::path folder = "/tmp/InventorBench-big-" + std::to_string(inRoot);
    boost::filesystem::remove_all(folder);
    for (int p = 0; p < parts; ++p) {
      ACISTest_Writer acis;
      // The first size grows from 1.0 for p0 to 2.9 for p19, so the 20 parts differ in geometry.
      acis.Box(19, {1, 2, 3, 4, 5, 6}, 1.0 + p * 0.1, 2.0, 0.5);
      INVTest_PartWriter::Part part;
      INVTest_PartWriter::Body body;
      body.id = 19;
      part.bodies = {body};
      part.acis = acis.Finish();
      INVTest_AssemblyWriter::WriteFile((folder / ("p" + std::to_string(p) + ".ipt")).string(),
                                        INVTest_PartWriter::Write(part));
    }
    // Places occurrence i on a grid of 20 columns, 3.0 apart: i = 45 falls in column 5 of row 2,
    // at (15, 6, 0). The name is the document without its last four characters, "p7.ipt" becoming
    // "p7", so this works only for extensions of that length. Identifiers start at 1.
    const auto occurrence = [&](int i, const std::string& document) {
      return INVTest_AssemblyWriter::Occurrence{
          "", Stored(document), document.substr(0, document.size() - 4),
          INVTest_AssemblyWriter::Translation(3.0 * (i % 20), 3.0 * (i / 20), 0), static_cast<std::uint32_t>(i + 1)};
    };
    INVTest_AssemblyWriter::Assembly root;
    root.savedPath = Stored("big.iam");
    for (int s = 0; s < subs; ++s) {
      INVTest_AssemblyWriter::Assembly sub;
      sub.savedPath = Stored("s" + std::to_string(s) + ".iam");
      // In a full run each sub-assembly places every part once; in a brief run it places only p0
      // and p1.
      for (int i = 0; i < perSub; ++i) sub.occurrences.push_back(occurrence(i, "p" + std::to_string(i % parts) + ".ipt"));
      INVTest_AssemblyWriter::WriteFile((folder / ("s" + std::to_string(s) + ".iam")).string(),
                                        INVTest_AssemblyWriter::Write(sub));
      root.occurrences.push_back(occurrence(s, "s" + std::to_string(s) + ".iam"));
    }
    // The sub-assemblies already took indices 0 to 4. Adding subs gives the parts the cells and
    // identifiers after them, from identifier 6 on, so none is used twice in the root.
    for (int i = 0; i < inRoot; ++i) root.occurrences.push_back(occurrence(i + subs, "p" + std::to_string(i % parts) + ".ipt"));
    made.assembly = (folder / "big.iam").string();
    INVTest_AssemblyWriter::WriteFile(made.assembly, INVTest_AssemblyWriter::Write(root));
    // Counts the parts placed directly and those reached through sub-assemblies: 400 + 5 × 20 =
    // 500, or 40 + 5 × 2 = 50 in a brief run. It has to agree with what FeedAll returns.
    made.occurrences = inRoot + subs * perSub;

    // The STEP file comes from the kit's own reading of the assembly, so the reference depends on
    // that read succeeding; if any step fails, the path ends up empty.
    INV_Reader reader;
    ModelData_Model model;
    if (reader.ReadFile(Base_UTF16String(made.assembly.c_str())) && reader.Transfer(model)) {
      made.step = (folder / "big.step").string();
      STEP_Writer writer;
      if (!writer.Transfer(model) || !writer.WriteFile(Base_UTF16String(made.step.c_str()))) made.step.clear();
    }
    return made;
  }();
  return files;
}

// Feeds every placed part's B-rep; returns the number of part occurrences.
std::size_t FeedAll(const ModelData_SceneGraphElement& element) {
  // Asking for the roots makes the part build its B-rep, and DoNotOptimize keeps the compiler from
  // dropping the unused result. A part is counted each time it is placed.
  if (element.TypeId() == ModelData_TI_Part) {
    const ModelData_Part part(element);
    benchmark::DoNotOptimize(part.BRepRepresentation().Roots().size());
    return 1;
  }
  if (element.TypeId() != ModelData_TI_Assembly) return 0;
  std::size_t parts = 0;
  // Sums over the instances at every level: the full root has 405, of which 400 return 1 and the
  // five sub-assemblies 20 each. Elements that are neither part nor assembly add 0.
  for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances()) parts += FeedAll(instance.Reference());
  return parts;
}

void BM_InventorAssemblyRead(benchmark::State& state) {
  const Files& files = TheAssembly();
  for (auto _ : state) {
    // Reader and model are created anew in each iteration, so no iteration profits from documents
    // an earlier one parsed.
    INV_Reader reader;
    ModelData_Model model;
    if (!reader.ReadFile(Base_UTF16String(files.assembly.c_str())) || !reader.Transfer(model)) {
      state.SkipWithError("big.iam was not read");
      return;
    }
    // Walks from the model's first element, the root assembly. Comparing the count keeps a read
    // that lost parts from passing as a fast one.
    if (FeedAll(ModelData_Model::ElementIterator(model).Next()) != static_cast<std::size_t>(files.occurrences)) {
      state.SkipWithError("not every occurrence was placed");
      return;
    }
  }
  // Items are placed parts, so the reported rate is occurrences per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * files.occurrences);
}

void BM_InventorAssemblyRead_Reference(benchmark::State& state) {
  // This also generates the files when the reference is run alone, again ahead of any timing.
  const Files& files = TheAssembly();
  RunStepReference(state, files.step, "no STEP file of big.iam", files.occurrences);
}

BENCHMARK(BM_InventorAssemblyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventorAssemblyRead_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
