// Command round trip on a started worker: push from the host, execution on the
// worker thread, delivery by processCallbacks in the host. Measured while the
// worker is paused (a push wakes it) and while it tracks at 30 frames per
// second (a command waits for the next turn, up to one frame interval), with
// p50/p99 latency counters. The reference hands the same work to a thread
// through std::async and waits for its future.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Worker/kwWorkerCore.h"

using namespace KRV::kwSDK;
using Clock = std::chrono::steady_clock;

namespace {

class NamedCommand : public CommandPayload {
 public:
  const std::string& getName() const override { return name_; }

 private:
  std::string name_ = "ping";
};

class BenchWorker : public WorkerCore {
 public:
  BenchWorker() : WorkerCore(false) {}
  ~BenchWorker() override { stop(); }

 protected:
  Json::Value executeJsonCommand(const CommandPayload&) override { return Json::Value("pong"); }
  BinaryResult executeJsonAndBinaryCommand(const CommandPayload&) override { return {}; }
  bool frameStep() override {
    queueEvents(std::make_unique<EventSet>());
    return true;
  }
  void releasePipeline() override {}
};

void answered(const char*, const char*, void* clientData) {
  static_cast<std::atomic<bool>*>(clientData)->store(true);
}

void roundTrips(benchmark::State& state, bool tracking) {
  BenchWorker worker;
  worker.start();
  if (tracking) worker.setTrackingFlags(true);
  std::vector<double> latencies;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    worker.enqueue(JsonCommandRecord{std::make_unique<NamedCommand>(), answered, &done});
    while (!done.load()) {
      worker.processCallbacks();
      if (!done.load()) std::this_thread::yield();
    }
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  }
  worker.stop();
}

void BM_CommandRoundTripPaused(benchmark::State& state) { roundTrips(state, false); }
BENCHMARK(BM_CommandRoundTripPaused)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CommandRoundTripTracking30fps(benchmark::State& state) { roundTrips(state, true); }
BENCHMARK(BM_CommandRoundTripTracking30fps)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CommandRoundTripPaused_Reference(benchmark::State& state) {
  for (auto _ : state) {
    auto answer = std::async(std::launch::async, [] { return Json::Value("pong"); });
    benchmark::DoNotOptimize(answer.get());
  }
}
BENCHMARK(BM_CommandRoundTripPaused_Reference)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
