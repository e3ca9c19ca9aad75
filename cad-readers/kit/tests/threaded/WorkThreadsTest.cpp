// The kit's work threads and the per-thread log capture that lets work done
// on them be logged in a serial run's order (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_Threads.h"

namespace ferrox_work_threads_test {

using namespace ferrox;

class Lines : public Base_Logger::Listener {
public:
  void Log(int, const Base_UTF16String& text, const Base_Logger::Location&) override {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(text.ToUTF8().String());
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

struct Listening {
  Listening() { Base_Logger::GlobalInstance().AddListener(lines); }
  ~Listening() { Base_Logger::GlobalInstance().RemoveListener(lines); }
  std::shared_ptr<Lines> lines = std::make_shared<Lines>();
};

void Log(const std::string& text) {
  Base_Logger::GlobalInstance().ForcedLog(Base_Logger::Warning, Base_UTF16String(text.c_str()), {__FILE__, "", 0});
}

struct Limit {
  explicit Limit(unsigned limit) { Base_Threads::SetLimit(limit); }
  ~Limit() { Base_Threads::SetLimit(0); }
};

TEST(FerroxWorkThreads, EveryTaskRunsOnceAndCapturedLinesReplayInTaskOrder) {
  const Listening listening;
  const Limit limit(8);
  constexpr std::size_t kTasks = 200;
  std::vector<std::atomic<int>> runs(kTasks);
  std::vector<std::vector<Base_LoggerCapture::Line>> logs(kTasks);
  std::mutex threadsMutex;
  std::vector<std::thread::id> threads;
  Base_Threads::ForEach(kTasks, [&](std::size_t i) {
    ++runs[i];
    {
      std::lock_guard<std::mutex> lock(threadsMutex);
      threads.push_back(std::this_thread::get_id());
    }
    Base_LoggerCapture capture;
    Log("task " + std::to_string(i) + " a");
    {
      Base_LoggerCapture inner;  // the innermost capture keeps its lines
      Log("inner " + std::to_string(i));
      EXPECT_EQ(inner.Lines().size(), 1u);
    }
    Log("task " + std::to_string(i) + " b");
    logs[i] = capture.Take();
  });
  for (const std::atomic<int>& run : runs) EXPECT_EQ(run.load(), 1);
  // Nothing reached the listener while captured.
  EXPECT_TRUE(listening.lines->lines.empty());
  for (const auto& log : logs) Base_LoggerCapture::Replay(log);
  ASSERT_EQ(listening.lines->lines.size(), 2 * kTasks);
  for (std::size_t i = 0; i < kTasks; ++i) {
    EXPECT_EQ(listening.lines->lines[2 * i], "task " + std::to_string(i) + " a");
    EXPECT_EQ(listening.lines->lines[2 * i + 1], "task " + std::to_string(i) + " b");
  }
  // Once the capture is gone, the thread's lines are delivered again.
  Log("after");
  EXPECT_EQ(listening.lines->lines.back(), "after");
}

TEST(FerroxWorkThreads, FailuresStopNoOtherTaskAndTheLowestIsRethrown) {
  const Limit limit(4);
  std::atomic<int> done{0};
  try {
    Base_Threads::ForEach(50, [&](std::size_t i) {
      ++done;
      if (i == 7 || i == 31) throw std::runtime_error("task " + std::to_string(i));
    });
    FAIL() << "no failure rethrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "task 7");
  }
  EXPECT_EQ(done.load(), 50);
}

// Tasks that run loops of their own on the kit's threads (a part's bodies
// inside the feed of parts) keep to the limit: at most that many threads
// run a task at once, counting the inner loops' tasks.
TEST(FerroxWorkThreads, NestedLoopsKeepToTheLimit) {
  const Limit limit(3);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> inner{0};
  const auto busy = [&] {
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
  };
  Base_Threads::ForEach(12, [&](std::size_t) {
    Base_Threads::ForEach(6, [&](std::size_t) {
      ++inner;
      busy();
    });
  });
  EXPECT_EQ(inner.load(), 72);
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2) << "the loops ran on more than one thread";
}

// Loops on oneTBB inside the tasks (OpenCASCADE's mesher, the reader's own)
// stay within the count, a single task's too.
TEST(FerroxWorkThreads, LoopsInsideTheTasksRunOnAtMostTheCount) {
  for (const unsigned count : {1u, 2u}) {
    for (const std::size_t tasks : {std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE("limit " + std::to_string(count) + ", tasks " + std::to_string(tasks));
      const Limit limit(count);
      std::mutex mutex;
      std::set<std::thread::id> threads;
      Base_Threads::ForEach(tasks, [&](std::size_t) {
        tbb::parallel_for(0, 2000, [&](int) {
          volatile double sink = 0;
          for (int k = 0; k < 2000; ++k) sink = sink + k;
          std::lock_guard<std::mutex> lock(mutex);
          threads.insert(std::this_thread::get_id());
        });
      });
      EXPECT_LE(threads.size(), count);
    }
  }
}

TEST(FerroxWorkThreads, CountFollowsTheLimitThenTheEnvironment) {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
  const char* saved = std::getenv(Base_Threads::kEnvironmentVariable);
  const std::string before = saved ? saved : "";
  struct Case {
    const char* environment;  // nullptr: unset
    unsigned limit;
    unsigned expected;
  };
  const Case cases[] = {
      {nullptr, 0, machine},
      {nullptr, 1, 1},
      {nullptr, 100000, machine},  // never more than the machine has
      {"1", 0, 1},
      {"2", 1, 1},                 // the program's limit wins
      {"0", 0, machine},           // not a positive number: ignored
      {"-3", 0, machine},
      {"two", 0, machine},
      {"4x", 0, machine},
      {"", 0, machine},
      {"99999999999999999999", 0, machine},
  };
  for (const Case& c : cases) {
    if (c.environment) {
      ::setenv(Base_Threads::kEnvironmentVariable, c.environment, 1);
    } else {
      ::unsetenv(Base_Threads::kEnvironmentVariable);
    }
    Base_Threads::SetLimit(c.limit);
    EXPECT_EQ(Base_Threads::Count(), c.expected)
        << (c.environment ? c.environment : "(unset)") << ", limit " << c.limit;
  }
  Base_Threads::SetLimit(0);
  if (saved) {
    ::setenv(Base_Threads::kEnvironmentVariable, before.c_str(), 1);
  } else {
    ::unsetenv(Base_Threads::kEnvironmentVariable);
  }
}

}  // namespace ferrox_work_threads_test
