#include "ARE/opengl/GLCommandThread.h"

namespace ARE {

GLCommandThread::GLCommandThread() {
  std::mutex started;
  std::condition_variable startedCondition;
  bool idKnown = false;
  // The thread records its own id before any post can compare against it.
  thread = std::thread([&] {
    {
      std::lock_guard<std::mutex> lock(started);
      threadId = std::this_thread::get_id();
      idKnown = true;
    }
    startedCondition.notify_one();
    body();
  });
  std::unique_lock<std::mutex> lock(started);
  startedCondition.wait(lock, [&] { return idKnown; });
}

GLCommandThread::~GLCommandThread() {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    stopRequested = true;
  }
  queueCondition.notify_one();
  thread.join();
}

void GLCommandThread::body() {
  std::unique_lock<std::mutex> queueLock(queueMutex);
  for (;;) {
    while (!queue.empty()) {
      Task* task = queue.front();
      queue.pop_front();
      std::lock_guard<std::mutex> taskLock(task->mutex);
      try {
        if (!task->function) throw std::bad_function_call();
        task->function();
      } catch (...) {
        task->error = std::current_exception();
      }
      task->run = true;
      task->done.notify_one();
    }
    if (stopRequested) return;
    queueCondition.wait(queueLock);
  }
}

void GLCommandThread::runOnThread(const std::function<void()>& function) {
  if (isCommandThread()) {
    function();
    return;
  }
  Task task;
  task.function = function;
  std::unique_lock<std::mutex> taskLock(task.mutex);
  {
    std::lock_guard<std::mutex> queueLock(queueMutex);
    queue.push_back(&task);
  }
  queueCondition.notify_one();
  task.done.wait(taskLock, [&] { return task.run; });
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace ARE

