// Per-frame overhead of the pipeline graph and the thread pool. The node work
// is trivial, so the numbers are the cost of the machinery itself: submitting
// each level, waiting for it, and the port calls between levels. References:
// a hand-written direct call chain (what a fixed pipeline would do) for the
// inline graph, a TBB task_group level loop for the graph on the pool, and
// a fixed oneTBB arena of the same thread count for a pool round trip.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#ifdef KW_HAVE_TBB
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

#include "Pipelines/KRVGraph.h"
#include "Pipelines/KRVThreadPool.h"

using namespace KRV;
using namespace KRV::Pipeline;

namespace {

class BenchNode : public Node {
 public:
  explicit BenchNode(std::string name) : name_(std::move(name)) {
    addGetter("out", [this] { return value_; });
    addSetter("in", [this](std::shared_ptr<DataBase> v) {
      value_ = std::move(v);
      return true;
    });
  }
  const std::string& getName() const override { return name_; }
  void setName(const std::string& name) override { name_ = name; }
  void apply() { benchmark::DoNotOptimize(++frames_); }

 private:
  std::string name_;
  std::shared_ptr<DataBase> value_;
  std::atomic<long> frames_{0};
};

// A chain of n nodes: n levels of one node each, n-1 edges.
std::vector<std::shared_ptr<BenchNode>> buildChain(Graph& graph, int n) {
  std::vector<std::shared_ptr<BenchNode>> nodes;
  for (int i = 0; i < n; ++i) {
    std::string name = "n";
    name += std::to_string(i);
    nodes.push_back(std::make_shared<BenchNode>(name));
  }
  for (int i = 0; i + 1 < n; ++i) graph.addEdge(nodes[i], "out", nodes[i + 1], "in");
  graph.computeOrder(std::vector<Graph::NodePtr>(nodes.begin(), nodes.end()));
  return nodes;
}

void runGraph(benchmark::State& state, Threading::ThreadPoolType type) {
  Graph graph;
  graph.setThreadPoolType(type);
  auto nodes = buildChain(graph, static_cast<int>(state.range(0)));
  const Graph::NodeFunction fn = [](const Graph::NodePtr& n) { static_cast<BenchNode&>(*n).apply(); };
  for (auto _ : state) graph.execute(fn, true);
  state.SetLabel("per frame");
}

void BM_GraphFrameInline(benchmark::State& state) { runGraph(state, Threading::SingleThreaded); }
BENCHMARK(BM_GraphFrameInline)->Arg(2)->Arg(10);

void BM_GraphFrameInline_Reference(benchmark::State& state) {
  // The same chain called directly, passing the value along by hand.
  std::vector<std::shared_ptr<BenchNode>> nodes;
  for (int i = 0; i < state.range(0); ++i) nodes.push_back(std::make_shared<BenchNode>("n"));
  std::shared_ptr<DataBase> value;
  for (auto _ : state) {
    for (auto& n : nodes) {
      n->apply();
      benchmark::DoNotOptimize(value = n->callGetter("out"));
    }
  }
}
BENCHMARK(BM_GraphFrameInline_Reference)->Arg(2)->Arg(10);

void BM_GraphFramePool(benchmark::State& state) { runGraph(state, Threading::MultiThreaded); }
BENCHMARK(BM_GraphFramePool)->Arg(2)->Arg(10)->UseRealTime();

#ifdef KW_HAVE_TBB
void BM_GraphFramePool_Reference(benchmark::State& state) {
  // A TBB task_group per level, then the hand-written propagation.
  std::vector<std::shared_ptr<BenchNode>> nodes;
  for (int i = 0; i < state.range(0); ++i) nodes.push_back(std::make_shared<BenchNode>("n"));
  tbb::task_group group;
  for (auto _ : state) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      group.run([&, i] { nodes[i]->apply(); });
      group.wait();
      if (i + 1 < nodes.size()) nodes[i + 1]->callSetter("in", nodes[i]->callGetter("out"));
    }
  }
}
BENCHMARK(BM_GraphFramePool_Reference)->Arg(2)->Arg(10)->UseRealTime();
#endif

void roundTripsOnOurPool(benchmark::State& state) {
  Threading::ThreadPool pool(Threading::hardwareThreadCount());
  std::atomic<long> sum{0};
  const int tasks = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < tasks; ++i) pool.submit([&sum] { sum.fetch_add(1, std::memory_order_relaxed); });
    pool.wait();
  }
  state.SetItemsProcessed(state.iterations() * tasks);
}

void BM_ThreadPoolRoundTrip(benchmark::State& state) {
  roundTripsOnOurPool(state);
  state.SetLabel("threads=" + std::to_string(Threading::hardwareThreadCount()) + "+caller");
}
BENCHMARK(BM_ThreadPoolRoundTrip)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();

#ifdef KW_HAVE_TBB
// The same batches on a fixed pool of the same size: a oneTBB arena of our
// pool's worker count plus the submitting thread, which waits in the arena
// as our owner does, with one task_group per batch.
void BM_ThreadPoolRoundTrip_Reference(benchmark::State& state) {
  std::atomic<long> sum{0};
  const int tasks = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(Threading::hardwareThreadCount());
  tbb::task_arena arena(threads + 1, 1);
  tbb::task_group group;
  arena.execute([&] {
    for (auto _ : state) {
      for (int i = 0; i < tasks; ++i) group.run([&sum] { sum.fetch_add(1, std::memory_order_relaxed); });
      group.wait();
    }
  });
  state.SetItemsProcessed(state.iterations() * tasks);
  state.SetLabel("threads=" + std::to_string(threads) + "+caller");
}
BENCHMARK(BM_ThreadPoolRoundTrip_Reference)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();
#endif

}  // namespace
