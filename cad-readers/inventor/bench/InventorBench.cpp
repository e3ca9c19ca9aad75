// The Inventor reader's whole read of a part beside OpenCASCADE's STEP
// reader: a plate with a grid of through holes (1,006 faces; 106 in the
// brief run) read by INV_Reader (ReadFile, Transfer and the B-rep's Feed)
// against STEPCAFControl_Reader reading and transferring the STEP file the
// kit writes of the same part. Both rebuild the curves on surfaces and fix
// the shapes; the ratio is per face at equal face counts.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "InventorStepReference.h"
#include "KwBenchBrief.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_PartWriter.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

struct Files {
  std::string part;
  std::string step;
  int faces = 0;
};

const Files& ThePlate() {
  static const Files files = [] {
    Files made;
    const int columns = kw::benchSize(40, 10), rows = kw::benchSize(25, 10);
    ACISTest_Writer acis;
    acis.Plate(19, 2.0 * columns, 2.0 * rows, 1.0, 0.4, columns, rows);
    INVTest_PartWriter::Part part;
    INVTest_PartWriter::Body body;
    body.id = 19;
    part.bodies = {body};
    part.acis = acis.Finish();
    const auto bytes = INVTest_PartWriter::Write(part);
    made.part = "/tmp/InventorBench-plate-" + std::to_string(columns * rows) + ".ipt";
    std::ofstream(made.part, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    made.faces = 6 + columns * rows;

    INV_Reader reader;
    ModelData_Model model;
    if (reader.ReadFile(Base_UTF16String(made.part.c_str())) && reader.Transfer(model)) {
      made.step = made.part + ".step";
      STEP_Writer writer;
      if (!writer.Transfer(model) || !writer.WriteFile(Base_UTF16String(made.step.c_str()))) made.step.clear();
    }
    return made;
  }();
  return files;
}

void BM_InventorPartRead(benchmark::State& state) {
  const Files& files = ThePlate();
  for (auto _ : state) {
    INV_Reader reader;
    ModelData_Model model;
    if (!reader.ReadFile(Base_UTF16String(files.part.c_str())) || !reader.Transfer(model)) {
      state.SkipWithError("the plate was not read");
      return;
    }
    const ModelData_Part part(ModelData_Model::ElementIterator(model).Next());
    benchmark::DoNotOptimize(part.BRepRepresentation().Roots().size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * files.faces);
}

void BM_InventorPartRead_Reference(benchmark::State& state) {
  const Files& files = ThePlate();
  RunStepReference(state, files.step, "no STEP file of the plate", files.faces);
}

BENCHMARK(BM_InventorPartRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventorPartRead_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
