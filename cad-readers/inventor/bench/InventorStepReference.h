// The reference side of the Inventor reader's pairs: OpenCASCADE's XCAF
// reader reads and transfers the STEP file the kit wrote of the same data
// into a new document, once per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <STEPCAFControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <cstdint>
#include <string>

inline void RunStepReference(benchmark::State& state, const std::string& step, const char* missing,
                             std::int64_t itemsPerIteration) {
  if (step.empty()) {
    state.SkipWithError(missing);
    return;
  }
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    if (reader.ReadFile(step.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
      state.SkipWithError("the STEP file was not read");
      return;
    }
    XCAFApp_Application::GetApplication()->Close(document);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * itemsPerIteration);
}
