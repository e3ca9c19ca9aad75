// A filtered message must cost one comparison and no lock; an emitted one
// formats, locks and calls the listener. Compared with a bare snprintf of the
// same line, the cost an application would pay without the logger.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

#include "Base/KRVLog.h"

using namespace KRV;

namespace {

void installSink() {
  Log::the().setListener([](const char* text, int length) { benchmark::DoNotOptimize(text + length); });
}

void BM_LogFiltered(benchmark::State& state) {
  installSink();
  Log::the().setLogLevel(LOG_WARNING);
  for (auto _ : state) KRV_LOG(LOG_DEBUG, "bench", "frame %d took %s\n", 42, "1.5 ms");
  Log::the().removeListener();
}
BENCHMARK(BM_LogFiltered);

void BM_LogEmitted(benchmark::State& state) {
  installSink();
  Log::the().setLogLevel(LOG_WARNING);
  for (auto _ : state) KRV_LOG(LOG_WARNING, "bench", "frame %d took %s\n", 42, "1.5 ms");
  Log::the().removeListener();
}
BENCHMARK(BM_LogEmitted);
BENCHMARK(BM_LogEmitted)->Threads(8)->UseRealTime();

void BM_LogEmitted_Reference(benchmark::State& state) {
  char buffer[128];
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "WARNING: frame %d took %s\n", 42, "1.5 ms");
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_LogEmitted_Reference);

}  // namespace
