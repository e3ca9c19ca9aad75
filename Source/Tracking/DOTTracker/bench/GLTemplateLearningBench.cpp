// Template learning from renders of the textured box through llvmpipe: the
// templates per second of one generator run over 24 poses (a render at
// 163 × 163, binarisation, gradients and the template per pose). Report only:
// there is no other learner of these templates to compare with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "DOTTracker/KRVDOTGenerator.h"
#include "TestSupport/KRVTestTexturedBox.h"

using namespace KRV;
namespace Box = KRV::Testing::TexturedBox;

namespace {

void BM_TemplateLearning(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kw-template-learning-" + std::to_string(::getpid()));
  const ModelMap models = Box::loadModelMap(Box::writeModelFiles(folder));
  std::vector<EuclideanTransform> poses;
  for (int i = 0; i < 24; ++i) poses.push_back(Box::pose(0.4 * std::cos(i * 0.26), 0.6 * std::sin(i * 0.26), 0.1 * i, 0.0, 0.0, 0.2));
  DOTGenerator::Configuration configuration;
  configuration.metric = 1000.0f;
  DOTGenerator generator(configuration);
  uint64_t templates = 0;
  for (auto _ : state) {
    const auto container = generator.generate(models, poses, Box::intrinsics());
    templates += container ? container->getNumberOfTemplates() : 0;
  }
  std::filesystem::remove_all(folder);
  if (templates == 0) {
    state.SkipWithError("no template learned (no OpenGL device?)");
    return;
  }
  state.counters["templates/s"] = benchmark::Counter(double(templates), benchmark::Counter::kIsRate);
  state.counters["poses/s"] = benchmark::Counter(double(poses.size() * state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Real time: the renders run on the engine's command thread.
BENCHMARK(BM_TemplateLearning)->Unit(benchmark::kMillisecond)->UseRealTime();
