// Template loading creates hundreds of objects by name: creations per second,
// next to a direct `new` of the same class.
#include <benchmark/benchmark.h>

#include "Base/KRVBase.h"
#include "Base/KRVTypeFactory.h"

using namespace KRV;

namespace {

class BenchAction : public Base {};

void BM_CreateByName(benchmark::State& state) {
  static const bool registered = [] {
    TypeFactory::registerType(makeTypeDescriptor<BenchAction>("BenchAction", "Action"));
    return true;
  }();
  benchmark::DoNotOptimize(registered);
  for (auto _ : state) benchmark::DoNotOptimize(TypeFactory::create("Action", "BenchAction"));
}
BENCHMARK(BM_CreateByName);

void BM_CreateByName_Reference(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::unique_ptr<Base>(new BenchAction()));
}
BENCHMARK(BM_CreateByName_Reference);

}  // namespace
