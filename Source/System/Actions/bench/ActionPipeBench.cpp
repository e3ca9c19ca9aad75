// Per-frame cost of running actions: a pipe of 20 trivial actions (the pipe's
// lock and two monotonic clock reads per member), next to a plain loop of
// virtual calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Actions/KRVActionPipe.h"

using namespace KRV;

namespace {

class TrivialAction : public Action {
 public:
  bool init(const ActionScope&) override { return true; }
  bool apply(const ActionScope&) override {
    benchmark::DoNotOptimize(++count_);
    return true;
  }

 private:
  long count_ = 0;
};

constexpr int kActions = 20;

void BM_ActionPipeApply20(benchmark::State& state) {
  ActionScope scope(nullptr, std::make_shared<ActionPipe>());
  for (int i = 0; i < kActions; ++i) scope.actionPipe->add(std::make_shared<TrivialAction>());
  for (auto _ : state) benchmark::DoNotOptimize(scope.actionPipe->apply(scope));
  state.SetItemsProcessed(state.iterations() * kActions);
}
BENCHMARK(BM_ActionPipeApply20);

void BM_ActionPipeApply20_Reference(benchmark::State& state) {
  ActionScope scope(nullptr, std::make_shared<ActionPipe>());
  std::vector<std::shared_ptr<Action>> actions;
  for (int i = 0; i < kActions; ++i) actions.push_back(std::make_shared<TrivialAction>());
  for (auto _ : state) {
    bool ok = true;
    for (const auto& action : actions) ok = action->apply(scope) && ok;
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}
BENCHMARK(BM_ActionPipeApply20_Reference);

}  // namespace
