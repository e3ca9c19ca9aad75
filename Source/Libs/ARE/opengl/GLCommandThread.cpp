#include "ARE/opengl/GLCommandThread.h"

namespace ARE {

GLCommandThread::GLCommandThread() {
  thread = std::thread([this] { body(); });
  // Read by posters only, and by the thread itself only inside posted
  // closures: every post takes the queue mutex after this write.
  threadId = thread.get_id();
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
      // The task runs without the queue lock, so that other threads can post
      // meanwhile and one lock order holds everywhere.
      queueLock.unlock();
      std::exception_ptr error;
      try {
        if (!task->function) throw std::bad_function_call();
        task->function();
      } catch (...) {
        error = std::current_exception();
      }
      queueLock.lock();
      task->error = error;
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
  std::unique_lock<std::mutex> queueLock(queueMutex);
  queue.push_back(&task);
  queueCondition.notify_one();
  task.done.wait(queueLock, [&] { return task.run; });
  queueLock.unlock();
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace ARE

