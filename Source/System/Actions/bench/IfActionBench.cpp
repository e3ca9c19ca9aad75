// An IfAction whose cached condition reads two data-set attributes per
// evaluation (each a data-set lookup, an attribute text conversion and a
// data-object lock), next to the same two reads written by hand.
#include <benchmark/benchmark.h>

#include <memory>

#include "DataBases/KRVDataSet.h"
#include "Actions/KRVIfAction.h"

using namespace KRV;

namespace {

class TrivialAction : public Action {
 public:
  bool init(const ActionScope&) override { return true; }
  bool apply(const ActionScope&) override { return true; }
};

class FlagObject : public DataBase {
 public:
  FlagObject() { attributes.addPointerAttribute<int>("value", &value, ""); }
  int value = 1;
};

void BM_IfActionTwoLookups(benchmark::State& state) {
  ActionScope scope;
  scope.create();
  scope.dataSet->set("A", std::make_shared<FlagObject>());
  scope.dataSet->set("B", std::make_shared<FlagObject>());
  auto branch = std::make_shared<IfAction>();
  branch->setCondition("[A:value] == 1 && [B:value] == 1");
  branch->add(std::make_shared<TrivialAction>());
  branch->add(std::make_shared<TrivialAction>());
  scope.actionPipe->add(branch);
  for (auto _ : state) benchmark::DoNotOptimize(scope.apply());
}
BENCHMARK(BM_IfActionTwoLookups);

void BM_IfActionTwoLookups_Reference(benchmark::State& state) {
  DataSet set;
  set.set("A", std::make_shared<FlagObject>());
  set.set("B", std::make_shared<FlagObject>());
  for (auto _ : state) {
    auto a = set.get("A");
    auto b = set.get("B");
    benchmark::DoNotOptimize(a->getAttributes().getAttributeS("value") == "1" &&
                             b->getAttributes().getAttributeS("value") == "1");
  }
}
BENCHMARK(BM_IfActionTwoLookups_Reference);

}  // namespace
