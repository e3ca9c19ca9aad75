#pragma once

// Runs small tasks either on a fixed set of worker threads or inline on the
// caller's thread, behind one interface. The pipeline graph submits one task
// per node of a level and then waits for the level; trackers create pools of
// their own. A pool has one owner: one thread submits a batch, then calls
// wait() before it touches anything the tasks use. Running tasks may submit
// further tasks to their own pool (a tracker's parent anchor posts its
// children); wait() covers those too, at any depth.

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
///
/// The tasks of a batch are published in slots that keep their address while
/// the batch grows; workers and the owner claim them in submission order by
/// advancing one atomic index, so handing a task over takes no lock. The owner
/// takes part in its batch: wait() runs the tasks nobody has claimed yet before
/// it waits for the others. Workers take tasks of a batch once the owner has
/// made no progress on it for a moment (it runs a long task, or does something
/// else before wait()), so that short tasks are not handed over at a cost
/// above their own. Two workers at most keep spinning as lookouts while the
/// pool is busy; the others sleep on a futex. The owner wakes one worker for a
/// batch of two tasks or more when none is awake; a lookout that finds the
/// owner stuck wakes one more for every further task, so a batch of one task
/// wakes nobody and a batch of n tasks at most n - 1.
///
/// A task submitted by a running task of the same pool goes to a queue of
/// posted tasks instead (the batch has one publisher, its owner). Workers and
/// the owner in wait() take posted tasks first; wait() returns once the batch
/// and every posted task have finished.
class KW_EXPORT ThreadPool : public ThreadPoolBase {
 public:
  /// One worker per hardware thread (at least one).
  ThreadPool();
  /// `numThreads` workers; a count below 1 still starts one worker.
  explicit ThreadPool(int32_t numThreads);
  /// Lets running tasks finish, drops unclaimed ones and joins every worker.
  ~ThreadPool() override;

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  ThreadPoolType getType() override;
  void submit(const Task& task) override;
  void wait() override;
  uint64_t getNumThreads() override;

 private:
  // Slot chunk k holds kFirstChunkSize << k tasks.
  static constexpr uint64_t kFirstChunkSize = 64;
  static constexpr int kChunkCount = 40;

  void start(int32_t numThreads);
  void workerLoop();
  bool hasUnclaimedTask() const;
  /// An unclaimed task that workers may take (they help with the batch).
  bool hasClaimableTask() const;
  void wakeWorkers(uint64_t count);
  /// Spins until a task may be taken (true; also when the pool stops), or
  /// until the pool has been idle for a while (false).
  bool waitForClaimableTask();
  /// Claims the oldest unclaimed task and runs it; false when there is none
  /// (or the pool stops). `byOwner`: called by the owner in wait().
  bool runNextTask(bool byOwner);
  /// Queues a task submitted by a running task and wakes a thread for it.
  void post(const Task& task);
  /// Runs the oldest posted task; false when there is none.
  bool runPostedTask();
  bool hasPostedTask() const;
  /// Runs a task, storing its failure; marks the thread as inside a task.
  void runTask(Task& task);
  void sleepUntilWork(bool lookout);
  void waitUntilFinished(uint64_t published);
  Task& slot(uint64_t indexInBatch);
  void stopAndJoin() noexcept;

  std::vector<std::thread> workers_;
  uint64_t workerCount_ = 0;  // set before the first worker starts
  std::array<std::atomic<Task*>, kChunkCount> chunks_{};
  // Counters over the pool's lifetime, never reset, so that a stale claim can
  // never take a slot of a later batch. A batch's slot 0 is task batchStart_.
  // One cache line for what the owner writes per task.
  alignas(64) std::atomic<uint64_t> published_{0};
  std::atomic<uint64_t> batchStart_{0};
  std::atomic<uint64_t> claimed_{0};
  // Tasks finished by workers; those the owner ran count only for itself.
  alignas(64) std::atomic<uint64_t> finished_{0};
  uint64_t finishedByOwner_ = 0;
  // Futex words: bumped to wake sleeping workers, or the owner in wait().
  alignas(64) std::atomic<uint32_t> workerWakeups_{0};
  std::atomic<int32_t> sleepingWorkers_{0};
  alignas(64) std::atomic<int32_t> lookouts_{0};  // workers spinning as lookouts
  alignas(64) std::atomic<uint32_t> ownerWakeups_{0};
  std::atomic<bool> ownerSleeping_{false};
  // Set once workers help with the current batch; cleared by wait().
  std::atomic<bool> helping_{false};
  std::atomic<bool> stop_{false};
  // Tasks submitted by running tasks: queued under the mutex; counted from
  // their post until they have finished.
  alignas(64) std::atomic<uint64_t> postedWaiting_{0};
  std::atomic<uint64_t> postedOutstanding_{0};
  std::mutex postedMutex_;
  std::deque<Task> posted_;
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
