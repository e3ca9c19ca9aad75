#pragma once

// One piece of background work with its result collected later: the line-model
// creation ahead of need, template learning from tracked frames, background
// tracking steps and the camera calibration all run on a `Task`.
//
// A task starts its callable at once on a thread of its own named
// "Korvelle Task" and hands back the callable's value or exception through a
// future. The handle keeps its thread and joins it when the result is taken
// and when the handle is destroyed or overwritten, so no task thread outlives
// its handle: destroying a task whose run has not ended waits for it. Every
// task thread is known to the process's list of task threads
// (KRVTaskThread.h), which exit() waits for before static objects go.

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "Base/KRVException.h"
#include "PlatformUtils/KRVPlatformUtils.h"
#include "PlatformUtils/KRVTaskThread.h"

namespace KRV {

template <typename T>
class Task {
 public:
  /// The name every task thread carries.
  static constexpr const char* threadName = "Korvelle Task";

  /// An empty task: `get` and `isReady` throw until a started task is moved in.
  Task() = default;

  /// Starts `callable` on a new thread and returns at once. When the thread
  /// cannot be created, throws std::system_error "thread constructor failed"
  /// and no task exists.
  template <typename Callable,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, Task>>>
  explicit Task(Callable&& callable) {
    std::promise<T> promise;
    future_ = promise.get_future();
    auto body = [promise = std::move(promise),
                 work = std::decay_t<Callable>(std::forward<Callable>(callable))]() mutable {
      try {
        PlatformUtils::setCurrentThreadName(threadName);
        if constexpr (std::is_void_v<T>) {
          work();
          promise.set_value();
        } else {
          promise.set_value(work());
        }
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    };
    thread_ = TaskThread::start(std::move(body));
  }

  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  Task(Task&& other) noexcept = default;

  /// Waits for this task's own run (if any) before taking over `other`'s.
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      join();
      future_ = std::move(other.future_);
      thread_ = std::move(other.thread_);
    }
    return *this;
  }

  ~Task() { join(); }

  /// Waits for the run to end and returns its value, or rethrows the exception
  /// the callable threw. The task is empty afterwards.
  /// Throws InternalError "Future is not valid." on an empty task.
  T get() {
    requireValid();
    std::future<T> future = std::move(future_);
    join();
    return future.get();
  }

  /// True when the run has ended and its outcome can be taken; never blocks.
  /// Throws InternalError "Future is not valid." on an empty task.
  bool isReady() const {
    requireValid();
    return future_.wait_until(std::chrono::steady_clock::now()) == std::future_status::ready;
  }

  /// False once the outcome was taken or the task was moved from.
  bool isValid() const { return future_.valid(); }

 private:
  void requireValid() const {
    if (!future_.valid()) throw InternalError("Future is not valid.");
  }

  void join() noexcept {
    if (!thread_) return;
    // A task whose own callable ends up destroying its handle cannot wait for
    // itself; its thread then finishes on its own.
    thread_->join();
    thread_.reset();
  }

  std::future<T> future_;
  std::shared_ptr<TaskThread> thread_;
};

}  // namespace KRV
