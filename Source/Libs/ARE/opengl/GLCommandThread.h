#pragma once

// The single thread on which an OpenGL device's context lives. Closures posted
// with `runOnThread` run there one at a time, in posting order; the poster
// waits for its closure and gets back what it threw. A post made from the
// thread itself runs at once, so closures may post again.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT GLCommandThread {
 public:
  /// Starts the thread; a failure to create it throws std::system_error.
  GLCommandThread();
  /// Stops the thread after the queued closures have run, and joins it.
  ~GLCommandThread();

  GLCommandThread(const GLCommandThread&) = delete;
  GLCommandThread& operator=(const GLCommandThread&) = delete;

  /// Runs `function` on the thread and returns when it has finished; rethrows
  /// on the calling thread what it threw.
  void runOnThread(const std::function<void()>& function);

  bool isCommandThread() const { return std::this_thread::get_id() == threadId; }

 private:
  // Lives on its poster's stack; `error` and `run` are guarded by the queue
  // mutex, which the command thread holds when it signals `done`.
  struct Task {
    std::condition_variable done;
    std::function<void()> function;
    std::exception_ptr error;
    bool run = false;
  };

  void body();

  std::thread::id threadId;
  std::condition_variable queueCondition;
  std::mutex queueMutex;
  std::deque<Task*> queue;
  bool stopRequested = false;
  std::thread thread;  // last: started once the members above exist
};

}  // namespace ARE
