// Command round trip on a started worker: push from the host, execution on the
// worker thread, delivery by processCallbacks in the host. Measured while the
// worker is paused (a push wakes it) and while it tracks at 30 frames per
// second (a command waits for the next turn, up to one frame interval), with
// p50/p99 latency counters. The reference makes the same command, answer,
// answer text and callback by a direct call on the host's thread: the ratio is
// the cost of the hand-off to the worker and back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Worker/kwCommandAnswers.h"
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

Json::Value executePing(const CommandPayload&) { return Json::Value("pong"); }

class BenchWorker : public WorkerCore {
 public:
  BenchWorker() : WorkerCore(false) {}
  ~BenchWorker() override { stop(); }

 protected:
  Json::Value executeJsonCommand(const CommandPayload& command) override { return executePing(command); }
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
    std::atomic<bool> done{false};
    JsonCommandRecord record{std::make_unique<NamedCommand>(), answered, &done};
    CommandAnswer answer{record.callback, record.clientData, OptionalJsonText(),
                         OptionalJsonText(executePing(*record.command))};
    answer.deliver();
    benchmark::DoNotOptimize(done.load());
  }
}
BENCHMARK(BM_CommandRoundTripPaused_Reference)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
