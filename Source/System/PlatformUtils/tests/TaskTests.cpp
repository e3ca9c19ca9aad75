#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/KRVException.h"
#include "PlatformUtils/KRVTask.h"

using namespace KRV;
using namespace std::chrono_literals;

namespace {

// Runs `call` and expects the empty-task error.
template <typename Call>
void expectEmptyTaskError(Call&& call) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& error) {
    EXPECT_STREQ(error.what(), "Future is not valid.");
  }
}

// Polls `condition` for up to five seconds.
template <typename Condition>
bool eventually(Condition&& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Task, GetReturnsTheValueOnceThenTheTaskIsEmpty) {
  Task<std::vector<int>> task([] { return std::vector<int>{1, 2, 3}; });
  EXPECT_TRUE(task.isValid());
  EXPECT_EQ(task.get(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(task.isValid());
  expectEmptyTaskError([&] { task.get(); });
  expectEmptyTaskError([&] { task.isReady(); });

  std::atomic<bool> ran{false};
  Task<void> voidTask([&] { ran = true; });
  voidTask.get();
  EXPECT_TRUE(ran);
  expectEmptyTaskError([&] { voidTask.get(); });
}

TEST(Task, GetRethrowsTheCallablesExceptionThenTheTaskIsEmpty) {
  Task<int> task([]() -> int { throw std::out_of_range("no such view"); });
  try {
    task.get();
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "no such view");
  }
  expectEmptyTaskError([&] { task.get(); });

  // An SDK exception keeps its own class, too.
  Task<void> failing([] { throw FileNotFoundException("model.obj"); });
  EXPECT_THROW(failing.get(), FileNotFoundException);
}

TEST(Task, EmptyAndMovedFromTasksRefuseGetAndReadiness) {
  Task<int> empty;
  EXPECT_FALSE(empty.isValid());
  expectEmptyTaskError([&] { empty.get(); });
  expectEmptyTaskError([&] { empty.isReady(); });

  Task<int> started([] { return 7; });
  Task<int> moved(std::move(started));
  expectEmptyTaskError([&] { started.get(); });
  expectEmptyTaskError([&] { started.isReady(); });
  EXPECT_EQ(moved.get(), 7);
}

TEST(Task, RunsOnAThreadNamedKorvelleTask) {
  Task<std::string> task([] {
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return std::string(name);
  });
  EXPECT_EQ(task.get(), "Korvelle Task");
}

TEST(Task, ReadinessCheckNeverBlocks) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  Task<int> task([opened] {
    opened.wait();
    return 42;
  });
  // The run is held at the gate: the check must answer at once, not wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(task.isReady());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  gate.set_value();
  EXPECT_TRUE(eventually([&] { return task.isReady(); }));
  EXPECT_TRUE(task.isReady());  // stays ready until taken
  EXPECT_EQ(task.get(), 42);

  // A callable that returns at once is ready once it has ended.
  Task<int> quick([] { return 1; });
  EXPECT_TRUE(eventually([&] { return quick.isReady(); }));
}

TEST(Task, DestroyingOrOverwritingARunningTaskWaitsForIt) {
  std::atomic<bool> finished{false};
  {
    Task<void> task([&] {
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
  }
  EXPECT_TRUE(finished);

  std::atomic<bool> firstFinished{false};
  Task<int> task([&] {
    std::this_thread::sleep_for(50ms);
    firstFinished = true;
    return 1;
  });
  task = Task<int>([] { return 2; });
  EXPECT_TRUE(firstFinished);
  EXPECT_EQ(task.get(), 2);

  // A failed run whose outcome nobody takes is dropped without escaping.
  { Task<void> ignored([] { throw std::runtime_error("not collected"); }); }
}

TEST(Task, ACallableMayReleaseItsOwnHandle) {
  auto slot = std::make_shared<std::optional<Task<void>>>();
  std::weak_ptr<std::optional<Task<void>>> watch = slot;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> released{false};
  slot->emplace([slot, opened, &released] {
    opened.wait();
    slot->reset();  // the last use of the handle happens on the task's own thread
    released = true;
  });
  slot.reset();
  gate.set_value();
  EXPECT_TRUE(eventually([&] { return released.load(); }));
  // The thread ends on its own and frees what its callable held.
  EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

}  // namespace
