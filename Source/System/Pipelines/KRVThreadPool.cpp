#include "KRVThreadPool.h"

#include <algorithm>
#include <utility>

#include "KRVPlatformUtils.h"

namespace KRV {
namespace Threading {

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
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      taskAvailable_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (stop_) return;  // queued tasks are dropped
      task = std::move(tasks_.front());
      tasks_.pop();
      // Counted active in the same locked section that removes it, so wait()
      // never sees an empty queue with nothing active while it is pending.
      ++activeTasks_;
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
    }
    allDone_.notify_one();
  }
}

ThreadPoolType ThreadPool::getType() { return MultiThreaded; }

void ThreadPool::submit(const Task& task) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    tasks_.push(task);
  }
  taskAvailable_.notify_one();
}

void ThreadPool::wait() {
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
