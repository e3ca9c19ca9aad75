#include "Pipelines/KRVThreadPool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "PlatformUtils/KRVPlatformUtils.h"

namespace KRV {
namespace Threading {
namespace {

// How long a worker looks for the next task, and the owner for the end of a
// batch, before blocking on the condition variable. Waking a blocked thread
// costs several microseconds; graph levels follow each other closely.
constexpr auto kSpinTime = std::chrono::microseconds(20);

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

template <typename Done>
void spinUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (unsigned i = 1; !done(); ++i) {
    cpuRelax();
    if ((i & 63) == 0 && std::chrono::steady_clock::now() > deadline) return;
  }
}

}  // namespace

ThreadPoolBase::~ThreadPoolBase() = default;

int32_t hardwareThreadCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(count, 1u << 16));
}

ThreadPool::ThreadPool() { start(hardwareThreadCount()); }

ThreadPool::ThreadPool(int32_t numThreads) { start(std::max<int32_t>(numThreads, 1)); }

void ThreadPool::start(int32_t numThreads) {
  chunks_[0].store(new Task[kFirstChunkSize], std::memory_order_relaxed);
  workers_.reserve(static_cast<std::size_t>(numThreads));
  try {
    for (int32_t i = 0; i < numThreads; ++i) workers_.emplace_back([this] { workerLoop(); });
  } catch (...) {
    // Report the system error after stopping the workers already started.
    stopAndJoin();
    throw;
  }
}

ThreadPool::~ThreadPool() { stopAndJoin(); }

void ThreadPool::stopAndJoin() noexcept {
  stop_.store(true);
  workerWakeups_.fetch_add(1);
  workerWakeups_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  // Tasks never claimed are dropped with their slots.
  for (std::atomic<Task*>& chunk : chunks_) delete[] chunk.exchange(nullptr, std::memory_order_relaxed);
}

ThreadPool::Task& ThreadPool::slot(uint64_t indexInBatch) {
  // Chunk k starts at kFirstChunkSize * (2^k - 1).
  const uint64_t block = indexInBatch / kFirstChunkSize + 1;
  const int chunk = 63 - __builtin_clzll(block);
  const uint64_t offset = indexInBatch - kFirstChunkSize * ((uint64_t{1} << chunk) - 1);
  return chunks_[static_cast<std::size_t>(chunk)].load(std::memory_order_relaxed)[offset];
}

bool ThreadPool::hasUnclaimedTask() const {
  return claimed_.load(std::memory_order_relaxed) < published_.load(std::memory_order_seq_cst);
}

bool ThreadPool::runNextTask() {
  uint64_t index = claimed_.load(std::memory_order_relaxed);
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) return false;
    // Acquiring the published count makes the task in its slot visible.
    if (index >= published_.load(std::memory_order_acquire)) return false;
    if (claimed_.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
  }
  // The batch of a claimed task cannot end (nor batchStart_ move) before the
  // task has finished.
  Task& task = slot(index - batchStart_.load(std::memory_order_relaxed));
  try {
    task();  // an empty function throws std::bad_function_call
  } catch (...) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    error_ = std::current_exception();
  }
  task = nullptr;  // release what the task holds before reporting it done
  finished_.fetch_add(1, std::memory_order_seq_cst);
  if (ownerSleeping_.load(std::memory_order_seq_cst)) {
    ownerWakeups_.fetch_add(1, std::memory_order_seq_cst);
    ownerWakeups_.notify_one();
  }
  return true;
}

void ThreadPool::sleepUntilWork() {
  // Counted as sleeping before the last look at the queue: a submit either
  // sees the sleeper and bumps the futex word, or is seen by that look.
  const uint32_t wakeups = workerWakeups_.load(std::memory_order_seq_cst);
  sleepingWorkers_.fetch_add(1, std::memory_order_seq_cst);
  if (!hasUnclaimedTask() && !stop_.load(std::memory_order_seq_cst))
    workerWakeups_.wait(wakeups, std::memory_order_seq_cst);
  sleepingWorkers_.fetch_sub(1, std::memory_order_seq_cst);
}

void ThreadPool::workerLoop() {
  PlatformUtils::setCurrentThreadName("Korvelle ThreadPool");
  while (!stop_.load(std::memory_order_acquire)) {
    if (runNextTask()) continue;
    // Counted as looking for work while spinning, so that submit() wakes a
    // sleeper only when the workers already awake cannot take the batch.
    spinningWorkers_.fetch_add(1, std::memory_order_seq_cst);
    bool found = false;
    spinUntil([&] { return (found = stop_.load(std::memory_order_relaxed) || hasUnclaimedTask()); });
    spinningWorkers_.fetch_sub(1, std::memory_order_seq_cst);
    if (!found) sleepUntilWork();
  }
}

ThreadPoolType ThreadPool::getType() { return MultiThreaded; }

void ThreadPool::submit(const Task& task) {
  // Only the owner publishes, so published_ is its own counter.
  const uint64_t index = published_.load(std::memory_order_relaxed);
  uint64_t indexInBatch = index - batchStart_.load(std::memory_order_relaxed);
  const uint64_t block = indexInBatch / kFirstChunkSize + 1;
  const int chunk = 63 - __builtin_clzll(block);
  if (chunk >= kChunkCount || chunks_[static_cast<std::size_t>(chunk)].load(std::memory_order_relaxed) == nullptr) {
    if (finished_.load(std::memory_order_acquire) == index) {
      // Every task so far has finished without a wait(): start over at slot 0.
      batchStart_.store(index, std::memory_order_relaxed);
      indexInBatch = 0;
    } else {
      if (chunk >= kChunkCount) throw std::length_error("ThreadPool: too many tasks in one batch");
      chunks_[static_cast<std::size_t>(chunk)].store(new Task[kFirstChunkSize << chunk], std::memory_order_relaxed);
    }
  }
  slot(indexInBatch) = task;
  published_.store(index + 1, std::memory_order_seq_cst);
  // The owner takes one task in wait() and every spinning worker one more;
  // a sleeper is woken for each task beyond that. A worker that stops
  // spinning looks at the tasks once more before it sleeps, so no task is
  // left behind by a wrong count: at worst the owner runs it.
  const uint64_t unclaimed = index + 1 - claimed_.load(std::memory_order_seq_cst);
  const auto spinning = static_cast<uint64_t>(std::max(spinningWorkers_.load(std::memory_order_seq_cst), 0));
  if (unclaimed > 1 + spinning && sleepingWorkers_.load(std::memory_order_seq_cst) > 0) {
    workerWakeups_.fetch_add(1, std::memory_order_seq_cst);
    workerWakeups_.notify_one();
  }
}

void ThreadPool::waitUntilFinished(uint64_t published) {
  auto finished = [&] { return finished_.load(std::memory_order_acquire) == published; };
  spinUntil(finished);
  while (!finished()) {
    // The same handshake as the workers' sleep, with the owner's futex word.
    const uint32_t wakeups = ownerWakeups_.load(std::memory_order_seq_cst);
    ownerSleeping_.store(true, std::memory_order_seq_cst);
    if (finished_.load(std::memory_order_seq_cst) != published) ownerWakeups_.wait(wakeups, std::memory_order_seq_cst);
    ownerSleeping_.store(false, std::memory_order_relaxed);
  }
}

void ThreadPool::wait() {
  while (runNextTask()) {
  }
  const uint64_t published = published_.load(std::memory_order_relaxed);
  waitUntilFinished(published);
  // Every task has finished, so no worker holds a claim: the next batch
  // reuses the slots from the start.
  batchStart_.store(published, std::memory_order_relaxed);
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    failure = std::exchange(error_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

uint64_t ThreadPool::getNumThreads() { return workers_.size(); }

ThreadPoolSingleThreaded::~ThreadPoolSingleThreaded() = default;

ThreadPoolType ThreadPoolSingleThreaded::getType() { return SingleThreaded; }

void ThreadPoolSingleThreaded::submit(const Task& task) { task(); }

void ThreadPoolSingleThreaded::wait() {}

uint64_t ThreadPoolSingleThreaded::getNumThreads() { return 1; }

std::unique_ptr<ThreadPoolBase> createThreadPool(ThreadPoolType type) {
  if (type == MultiThreaded) return std::make_unique<ThreadPool>(hardwareThreadCount());
  return std::make_unique<ThreadPoolSingleThreaded>();
}

}  // namespace Threading
}  // namespace KRV
