// The worker's hot paths on their own:
// - frame pacing at 30 fps: how far each frame starts from its schedule (the
//   spread is reported as counters), against the standard absolute-deadline
//   loop (std::this_thread::sleep_until the next frame's start on the same
//   fixed schedule), which is what a pacing loop without our timer would do;
// - event delivery per frame: one event set handed from a producer thread
//   through the capacity-1 queue to a waiting consumer that dispatches it to
//   listeners, against a bare mutex/condition-variable hand-off of a pointer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Worker/kwBlockingQueue.h"
#include "Worker/kwEvents.h"
#include "Worker/kwFrameTimer.h"
#include "Worker/kwListenerTables.h"

using namespace KRV::kwSDK;
using Clock = std::chrono::steady_clock;

namespace {

void reportSpread(benchmark::State& state, std::vector<double>& lateness) {
  if (lateness.empty()) return;
  std::sort(lateness.begin(), lateness.end());
  double sum = 0;
  for (double v : lateness) sum += v;
  state.counters["late_mean_us"] = sum / static_cast<double>(lateness.size());
  state.counters["late_p50_us"] = lateness[lateness.size() / 2];
  state.counters["late_p99_us"] = lateness[std::min(lateness.size() - 1, lateness.size() * 99 / 100)];
  state.counters["late_max_us"] = lateness.back();
}

// Each iteration is one frame: 2 ms of work, then the pacing sleep.
void BM_FramePacing30(benchmark::State& state) {
  FrameTimer timer(Clock::now());
  timer.setTargetFPS(30);
  const auto start = Clock::now();
  timer.restart(start);
  std::vector<double> lateness;
  int64_t frame = 0;
  for (auto _ : state) {
    const auto scheduled = start + frame * timer.getInterval();
    lateness.push_back(std::chrono::duration<double, std::micro>(Clock::now() - scheduled).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(timer.pace(Clock::now()));
    ++frame;
  }
  reportSpread(state, lateness);
}
BENCHMARK(BM_FramePacing30)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FramePacing30_Reference(benchmark::State& state) {
  const auto interval = std::chrono::nanoseconds(33'333'000);
  const auto start = Clock::now();
  std::vector<double> lateness;
  int64_t frame = 0;
  for (auto _ : state) {
    const auto scheduled = start + frame * interval;
    lateness.push_back(std::chrono::duration<double, std::micro>(Clock::now() - scheduled).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++frame;
    std::this_thread::sleep_until(start + frame * interval);
  }
  reportSpread(state, lateness);
}
BENCHMARK(BM_FramePacing30_Reference)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

void jsonListener(const char* text, void* clientData) {
  benchmark::DoNotOptimize(text);
  static_cast<std::atomic<int>*>(clientData)->fetch_add(1, std::memory_order_relaxed);
}

// One event set per frame through the worker's queue and listener list.
void BM_EventDeliveryPerFrame(benchmark::State& state) {
  BlockingQueue<EventSet> queue;
  ListenerList<void (*)(const char*, void*)> listeners;
  std::atomic<int> delivered{0};
  for (int i = 0; i < 4; ++i) listeners.add({jsonListener, &delivered});
  std::atomic<bool> running{true};
  std::thread consumer([&] {
    while (running.load()) {
      std::unique_ptr<EventSet> set;
      if (queue.waitPop(set, Clock::now() + std::chrono::milliseconds(50)) ==
          BlockingQueue<EventSet>::WaitResult::Item) {
        listeners.dispatch(set->trackingState->data.c_str());
        listeners.dispatch(set->performanceInfo->data.c_str());
      }
    }
  });
  for (auto _ : state) {
    const int target = delivered.load() + 8;
    auto set = std::make_unique<EventSet>();
    set->trackingState = std::make_unique<Event<std::string>>("\"tracked\"\n");
    set->performanceInfo = std::make_unique<Event<std::string>>("{\n\t\"processingTime\" : 3\n}\n");
    queue.push(std::move(set), 1);
    while (delivered.load() < target) std::this_thread::yield();
  }
  running.store(false);
  consumer.join();
}
BENCHMARK(BM_EventDeliveryPerFrame)->UseRealTime();

void BM_EventDeliveryPerFrame_Reference(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable condition;
  std::string* slot = nullptr;
  std::atomic<int> delivered{0};
  std::atomic<bool> running{true};
  std::thread consumer([&] {
    while (running.load()) {
      std::unique_lock<std::mutex> lock(mutex);
      condition.wait_for(lock, std::chrono::milliseconds(50), [&] { return slot != nullptr; });
      if (slot == nullptr) continue;
      std::string* text = slot;
      slot = nullptr;
      lock.unlock();
      for (int i = 0; i < 8; ++i) jsonListener(text->c_str(), &delivered);
      delete text;
    }
  });
  for (auto _ : state) {
    const int target = delivered.load() + 8;
    {
      std::lock_guard<std::mutex> lock(mutex);
      delete slot;
      slot = new std::string("\"tracked\"\n");
    }
    condition.notify_one();
    while (delivered.load() < target) std::this_thread::yield();
  }
  running.store(false);
  consumer.join();
  delete slot;
}
BENCHMARK(BM_EventDeliveryPerFrame_Reference)->UseRealTime();

}  // namespace
