#pragma once

// Runs small tasks either on a fixed set of worker threads or inline on the
// caller's thread, behind one interface. The pipeline graph submits one task
// per node of a level and then waits for the level; trackers create pools of
// their own. A pool has one owner: one thread submits a batch, then calls
// wait() before it touches anything the tasks use.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {
namespace Threading {

/// Carried as a 32-bit integer; every value other than MultiThreaded is
/// treated as single-threaded by createThreadPool.
enum ThreadPoolType : int32_t {
  SingleThreaded = 0,
  MultiThreaded = 1,
};

class KW_EXPORT ThreadPoolBase {
 public:
  using Task = std::function<void()>;

  virtual ~ThreadPoolBase();
  virtual ThreadPoolType getType() = 0;
  /// Queues the task (or runs it at once, single-threaded).
  virtual void submit(const Task& task) = 0;
  /// Blocks until every submitted task has finished, then rethrows the most
  /// recent task failure not yet reported.
  virtual void wait() = 0;
  virtual uint64_t getNumThreads() = 0;
};

/// A fixed set of workers named "Korvelle ThreadPool". A task's exception never
/// ends a worker; it is stored and rethrown by the next wait().
class KW_EXPORT ThreadPool : public ThreadPoolBase {
 public:
  /// One worker per hardware thread (at least one).
  ThreadPool();
  /// `numThreads` workers; a count below 1 still starts one worker, so that a
  /// submitted task always runs and wait() always returns.
  explicit ThreadPool(int32_t numThreads);
  /// Lets running tasks finish, drops queued ones and joins every worker.
  ~ThreadPool() override;

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  ThreadPoolType getType() override;
  void submit(const Task& task) override;
  void wait() override;
  uint64_t getNumThreads() override;

 private:
  void start(int32_t numThreads);
  void workerLoop();
  void stopAndJoin() noexcept;

  std::vector<std::thread> workers_;
  std::queue<Task> tasks_;
  std::condition_variable taskAvailable_;
  std::mutex queueMutex_;
  std::atomic<int32_t> activeTasks_{0};
  std::condition_variable allDone_;
  std::atomic<bool> stop_{false};
  // Tasks queued or running; lets wait() and idle workers spin briefly before
  // they block, which keeps a level's round trip short.
  std::atomic<int32_t> outstanding_{0};
  std::mutex errorMutex_;
  std::exception_ptr error_;
};

/// Runs every task at once on the caller's thread; exceptions leave submit().
class KW_EXPORT ThreadPoolSingleThreaded : public ThreadPoolBase {
 public:
  ~ThreadPoolSingleThreaded() override;
  ThreadPoolType getType() override;
  void submit(const Task& task) override;
  void wait() override;
  uint64_t getNumThreads() override;
};

/// MultiThreaded gives a ThreadPool with one worker per hardware thread (at
/// least one); any other value a ThreadPoolSingleThreaded.
KW_EXPORT std::unique_ptr<ThreadPoolBase> createThreadPool(ThreadPoolType type);

/// The worker count of a pool made for the hardware: hardware_concurrency(),
/// or 1 when the platform reports 0.
KW_EXPORT int32_t hardwareThreadCount();

}  // namespace Threading
}  // namespace KRV
