#include "PlatformUtils/KRVTaskThread.h"

#include <algorithm>
#include <condition_variable>
#include <vector>

#include "Base/KRVLog.h"
#include "PlatformUtils/KRVExitHook.h"

namespace KRV {

// The task threads not yet joined (or, let go by their handle, not yet
// ended). Never destroyed: the exit hook and task threads that end during
// static destruction use it.
struct TaskThreadList {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::shared_ptr<TaskThread>> threads;

  static TaskThreadList& the() {
    static TaskThreadList* const list = new TaskThreadList;
    return *list;
  }

  // Call with the mutex held.
  bool othersEnded() const {
    const std::thread::id self = std::this_thread::get_id();
    return std::all_of(threads.begin(), threads.end(),
                       [&](const std::shared_ptr<TaskThread>& t) { return t->ended_ || t->runner_ == self; });
  }

  void erase(const TaskThread* thread) {
    std::erase_if(threads, [&](const std::shared_ptr<TaskThread>& t) { return t.get() == thread; });
  }

  // Joins the ended threads that no handle joined (their handles live in
  // objects that exit does not destroy, or destroys later).
  void joinEnded() {
    const std::thread::id self = std::this_thread::get_id();
    std::vector<std::shared_ptr<TaskThread>> ended;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto& thread : threads)
        if (thread->ended_ && thread->runner_ != self) ended.push_back(thread);
    }
    for (const auto& thread : ended) {
      std::lock_guard<std::mutex> lock(thread->joinMutex_);
      if (thread->thread_.joinable() && thread->thread_.get_id() != self) thread->thread_.join();
    }
  }

  std::size_t running() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(threads.begin(), threads.end(), [](const auto& t) { return !t->ended_; }));
  }

  // Marks the calling thread's run ended; erased when its handle let go.
  void end(const std::shared_ptr<TaskThread>& thread) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      thread->ended_ = true;
      if (thread->released_) erase(thread.get());
    }
    ended.notify_all();
  }
};

namespace {

constinit PlatformUtils::ExitHook exitHook(&stopTaskThreadsAtExit);

// The first thread_local object a task thread makes, so the last destroyed:
// the run ends after everything it owned.
struct RunEnd {
  std::shared_ptr<TaskThread> thread;
  ~RunEnd() {
    if (thread) TaskThreadList::the().end(thread);
  }
};

}  // namespace

std::shared_ptr<TaskThread> TaskThread::listed() {
  auto thread = std::make_shared<TaskThread>();
  TaskThreadList& list = TaskThreadList::the();
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    list.threads.push_back(thread);
  }
  exitHook.renew();
  return thread;
}

void TaskThread::runsOnCurrentThread(std::shared_ptr<TaskThread> self) noexcept {
  static thread_local RunEnd end;
  {
    std::lock_guard<std::mutex> lock(TaskThreadList::the().mutex);
    self->runner_ = std::this_thread::get_id();
  }
  end.thread = std::move(self);
}

void TaskThread::unlist() noexcept {
  TaskThreadList& list = TaskThreadList::the();
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    list.erase(this);
  }
  list.ended.notify_all();
}

void TaskThread::join() noexcept {
  bool joined = true;
  {
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        joined = false;
      } else {
        thread_.join();
      }
    }
  }
  TaskThreadList& list = TaskThreadList::the();
  std::lock_guard<std::mutex> lock(list.mutex);
  if (joined || ended_)
    list.erase(this);
  else
    released_ = true;
}

bool waitForTaskThreads(std::chrono::milliseconds timeout) noexcept {
  try {
    TaskThreadList& list = TaskThreadList::the();
    std::unique_lock<std::mutex> lock(list.mutex);
    return list.ended.wait_for(lock, timeout, [&] { return list.othersEnded(); });
  } catch (...) {
    return false;
  }
}

void stopTaskThreadsAtExit() noexcept {
  try {
    // A task that logs must not wait for an exit() called inside a log listener.
    Log::the().beginProcessExit();
    // The hook runs several times in one exit (see ExitHook): the bound is
    // for the whole exit, counted from the first run.
    static const auto deadline = std::chrono::steady_clock::now() + kTaskExitWait;
    waitForTaskThreads(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
    TaskThreadList::the().joinEnded();
  } catch (...) {
    // Nothing may leave an exit hook.
  }
}

std::size_t runningTaskThreads() noexcept { return TaskThreadList::the().running(); }

}  // namespace KRV
