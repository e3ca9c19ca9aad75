#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "Base/KRVLog.h"
#include "PlatformUtils/KRVTask.h"
#include "PlatformUtils/KRVTaskThread.h"

using namespace KRV;
using namespace std::chrono_literals;

namespace {

// A static object of the kind the libraries make on first use; its
// destructor marks it gone, so a task that still uses it afterwards ends
// the process with status 7 (under any build, not only the sanitizers').
std::atomic<bool> watchedDestroyed{false};
struct Watched {
  std::string text = std::string(64, 'x');
  ~Watched() { watchedDestroyed = true; }
};
Watched& watched() {
  static Watched object;
  return object;
}

// Uses the object for `duration`, then says so on stderr.
void useWatchedFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  std::size_t sum = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (watchedDestroyed) {
      std::fputs("used after its destruction\n", stderr);
      _exit(7);
    }
    sum += watched().text.size();
    std::this_thread::sleep_for(100us);
  }
  std::fprintf(stderr, "task ended (%zu)\n", sum > 0 ? std::size_t{1} : std::size_t{0});
}

void waitFor(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::sleep_for(1ms);
}

enum class Made { BeforeTheTask, AfterTheTaskStarted, ByTheTask };
enum class ExitOn { MainThread, AnotherThread, AnotherTask };

struct ExitCase {
  const char* what;
  Made made;
  ExitOn exitOn;
};

// The child: a task uses the static object for 300 ms; exit(0) is called
// while it runs. The process must end with status 0 after the task ended.
[[noreturn]] void exitWhileATaskRuns(const ExitCase& c) {
  static std::atomic<bool> using_{false};
  if (c.made == Made::BeforeTheTask) watched();
  static std::atomic<bool> madeByMain{false};
  Task<void> task([&c] {
    if (c.made == Made::AfterTheTaskStarted) waitFor(madeByMain);
    watched();
    using_ = true;
    useWatchedFor(300ms);
  });
  if (c.made == Made::AfterTheTaskStarted) {
    watched();
    madeByMain = true;
  }
  waitFor(using_);
  switch (c.exitOn) {
    case ExitOn::MainThread:
      std::exit(0);
    case ExitOn::AnotherThread:
      std::thread([] { std::exit(0); }).join();
      break;
    case ExitOn::AnotherTask: {
      // The exiting task is not waited for (it cannot end); the other is.
      Task<void> exiting([] { std::exit(0); });
      exiting.get();
      break;
    }
  }
  std::abort();
}

}  // namespace

// exit() destroys static objects in the reverse order of their making,
// interleaved with the atexit hooks, while other threads still run. Every
// task that runs is waited for first, whenever the objects it uses were
// made and whichever thread exits.
TEST(TaskThreads, ExitWaitsForRunningTasksBeforeStaticsAreDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ExitCase cases[] = {
      {"made before the task, exit on the main thread", Made::BeforeTheTask, ExitOn::MainThread},
      {"made after the task started, exit on the main thread", Made::AfterTheTaskStarted, ExitOn::MainThread},
      {"made by the task, exit on the main thread", Made::ByTheTask, ExitOn::MainThread},
      {"made before the task, exit on another thread", Made::BeforeTheTask, ExitOn::AnotherThread},
      {"made before the task, exit on another task", Made::BeforeTheTask, ExitOn::AnotherTask},
      {"made by the task, exit on another task", Made::ByTheTask, ExitOn::AnotherTask},
  };
  for (const ExitCase& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(exitWhileATaskRuns(c), ::testing::ExitedWithCode(0), "task ended") << c.what;
    // Not the bounded wait's 30 s: the exit waited for the task alone.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << c.what;
  }
}

// exit() called inside a log listener, while a task logs: the task does not
// wait for the delivery the exiting thread never ends, so the exit waits
// for the task alone instead of giving up after its bound.
TEST(TaskThreads, ExitInsideALogListenerDoesNotHoldALoggingTask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        static std::atomic<bool> logging{false};
        Log::the().setLogLevel(LOG_WARNING);
        Log::the().setListener([](const char* text, int) {
          if (std::string(text).find("exit now") != std::string::npos) std::exit(0);
        });
        Task<void> task([] {
          const auto end = std::chrono::steady_clock::now() + 300ms;
          while (std::chrono::steady_clock::now() < end) {
            Log::the().logMessage("task line\n", LOG_WARNING, "f", 1);
            logging = true;
          }
          std::fputs("task ended\n", stderr);
        });
        waitFor(logging);
        Log::the().logMessage("exit now\n", LOG_WARNING, "f", 1);
        std::abort();
      },
      ::testing::ExitedWithCode(0), "task ended");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

// A task counts until its thread has destroyed its thread_local objects
// (which may use statics too); the wait gives up at its timeout while a task
// is blocked, and ends once it has ended.
TEST(TaskThreads, CountedUntilTheThreadEndsAndTheWaitIsBounded) {
  // Tasks of earlier tests whose handles let go of them may still end.
  ASSERT_TRUE(waitForTaskThreads(10s));
  ASSERT_EQ(runningTaskThreads(), 0u);
  std::atomic<bool> release{false};
  std::atomic<bool> threadLocalGone{false};
  struct SlowToDestroy {
    std::atomic<bool>* gone = nullptr;
    ~SlowToDestroy() {
      std::this_thread::sleep_for(50ms);
      if (gone) *gone = true;
    }
  };
  Task<void> task([&] {
    thread_local SlowToDestroy slow;
    slow.gone = &threadLocalGone;
    waitFor(release);
  });
  EXPECT_EQ(runningTaskThreads(), 1u);
  EXPECT_FALSE(waitForTaskThreads(50ms));
  release = true;
  EXPECT_TRUE(waitForTaskThreads(10s));
  EXPECT_TRUE(threadLocalGone);
  EXPECT_EQ(runningTaskThreads(), 0u);
  task.get();
}

// A task run inside a task: the inner one's wait does not count itself.
TEST(TaskThreads, AWaitOnATaskThreadDoesNotWaitForItself) {
  Task<bool> task([] { return waitForTaskThreads(1s); });
  EXPECT_TRUE(task.get());
}
