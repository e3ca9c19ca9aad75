#pragma once

// The thread of one `Task`, known to the process's list of task threads so
// that exit() can stop for them: at process exit the static objects a task
// uses (the renderer's, the logger's, the libraries') are destroyed while
// the task may still run. A task thread counts as running from before it
// starts until it has ended its run and destroyed its thread_local objects.
// The exit hook (an ExitHook renewed at each task start) waits for every
// running task thread, at most kTaskExitWait, and joins those that ended. A
// task thread that calls exit() itself is not waited for.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "Base/KRVExport.h"

namespace KRV {

/// How long exit waits for the running tasks: a background tracking step
/// takes seconds under the sanitizers; a task blocked for good (waiting for
/// the exiting thread) must not hold the exit for ever.
inline constexpr std::chrono::seconds kTaskExitWait{30};

class KW_EXPORT TaskThread {
 public:
  /// Starts `body` on a new thread. When the thread cannot be created,
  /// throws std::system_error "thread constructor failed".
  template <typename Body>
  static std::shared_ptr<TaskThread> start(Body body) {
    std::shared_ptr<TaskThread> task = listed();
    try {
      std::lock_guard<std::mutex> lock(task->joinMutex_);
      task->thread_ = std::thread([self = task, body = std::move(body)]() mutable {
        runsOnCurrentThread(std::move(self));
        body();
      });
    } catch (const std::system_error& error) {
      task->unlist();
      throw std::system_error(error.code(), "thread constructor failed");
    }
    return task;
  }

  TaskThread() = default;
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  /// Waits for the thread to end. On the thread itself (a callable that
  /// drops its own task) the thread is left to finish on its own.
  void join() noexcept;

 private:
  friend struct TaskThreadList;
  static std::shared_ptr<TaskThread> listed();
  static void runsOnCurrentThread(std::shared_ptr<TaskThread> self) noexcept;
  void unlist() noexcept;

  std::mutex joinMutex_;
  std::thread thread_;
  // Guarded by the list's mutex.
  std::thread::id runner_;
  bool ended_ = false;
  bool released_ = false;
};

/// Waits until no task thread other than the calling one runs, or until
/// `timeout` has passed; true when none runs.
KW_EXPORT bool waitForTaskThreads(std::chrono::milliseconds timeout) noexcept;

/// The exit hook: waits for the running task threads, at most kTaskExitWait
/// from its first run in the process, then joins every ended one that no
/// handle has joined.
KW_EXPORT void stopTaskThreadsAtExit() noexcept;

/// The number of task threads running now.
KW_EXPORT std::size_t runningTaskThreads() noexcept;

}  // namespace KRV
