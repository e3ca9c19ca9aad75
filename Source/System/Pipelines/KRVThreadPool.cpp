#include "Pipelines/KRVThreadPool.h"

#include <algorithm>
#include <chrono>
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
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stop_ = true;
  }
  taskAvailable_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
}

void ThreadPool::workerLoop() {
  PlatformUtils::setCurrentThreadName("Korvelle ThreadPool");
  while (!stop_) {
    Task task;
    // Take the front task (first in, first out) and count it active in the
    // same locked section, so wait() never sees an empty queue with nothing
    // active while a task is pending.
    auto take = [this, &task] {
      task = std::move(tasks_.front());
      tasks_.pop();
      ++activeTasks_;
    };
    bool taken = false;
    // Look for work a little while before sleeping: queued tasks exist while
    // more tasks are outstanding than active.
    spinUntil([&] {
      if (stop_.load(std::memory_order_relaxed)) return true;
      if (activeTasks_.load(std::memory_order_relaxed) >= outstanding_.load(std::memory_order_relaxed)) return false;
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (stop_ || tasks_.empty()) return false;
      take();
      taken = true;
      return true;
    });
    if (!taken) {
      std::unique_lock<std::mutex> lock(queueMutex_);
      taskAvailable_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (stop_) return;  // queued tasks are dropped
      take();
    } else if (stop_) {
      std::lock_guard<std::mutex> lock(queueMutex_);
      --activeTasks_;
      --outstanding_;
      return;
    }
    try {
      task();  // an empty function throws std::bad_function_call
    } catch (...) {
      std::lock_guard<std::mutex> lock(errorMutex_);
      error_ = std::current_exception();
    }
    task = nullptr;  // release what the task holds before reporting it done
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      --activeTasks_;
      --outstanding_;
    }
    allDone_.notify_one();
  }
}

ThreadPoolType ThreadPool::getType() { return MultiThreaded; }

void ThreadPool::submit(const Task& task) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    tasks_.push(task);
    ++outstanding_;
  }
  taskAvailable_.notify_one();
}

void ThreadPool::wait() {
  spinUntil([this] { return outstanding_.load(std::memory_order_acquire) == 0; });
  {
    std::unique_lock<std::mutex> lock(queueMutex_);
    allDone_.wait(lock, [this] { return activeTasks_ <= 0 && tasks_.empty(); });
  }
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
