#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Pipelines/KRVThreadPool.h"

using namespace KRV::Threading;

namespace {

TEST(ThreadPool, WaitWithoutTasksReturns) {
  ThreadPool pool(2);
  pool.wait();
  EXPECT_EQ(pool.getType(), MultiThreaded);
  EXPECT_EQ(pool.getNumThreads(), 2u);
}

TEST(ThreadPool, RunsEveryTaskInSubmissionOrderOfTaking) {
  // One worker, and the owner stays out of wait() until the worker has run
  // the whole batch: taking order is running order.
  ThreadPool pool(1);
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i)
    pool.submit([&, i] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      }
      ++ran;
    });
  while (ran.load() < 10) std::this_thread::yield();
  pool.wait();
  ASSERT_EQ(order.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadPool, TenTasksOnTwoWorkersAllFinishBeforeWaitReturns) {
  ThreadPool pool(2);
  std::atomic<int> done{0};
  for (int i = 0; i < 10; ++i)
    pool.submit([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++done;
    });
  pool.wait();
  EXPECT_EQ(done.load(), 10);
}

TEST(ThreadPool, FailureIsReportedByExactlyOneWait) {
  ThreadPool pool(2);
  pool.submit([] { throw std::runtime_error("boom"); });
  EXPECT_THROW(
      {
        try {
          pool.wait();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "boom");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_NO_THROW(pool.wait());
}

TEST(ThreadPool, TwoFailuresRethrowTheOneStoredLast) {
  // The one worker runs both before the owner waits, so "second" is stored last.
  ThreadPool pool(1);
  std::atomic<bool> secondStarted{false};
  pool.submit([] { throw std::runtime_error("first"); });
  pool.submit([&] {
    secondStarted = true;
    throw std::runtime_error("second");
  });
  while (!secondStarted.load()) std::this_thread::yield();
  try {
    pool.wait();
    FAIL() << "wait did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "second");
  }
}

TEST(ThreadPool, EmptyFunction) {
  ThreadPool pool(1);
  pool.submit(ThreadPoolBase::Task());
  EXPECT_THROW(pool.wait(), std::bad_function_call);

  ThreadPoolSingleThreaded inlinePool;
  EXPECT_THROW(inlinePool.submit(ThreadPoolBase::Task()), std::bad_function_call);
}

TEST(ThreadPool, DestructionDropsQueuedTasksAndFinishesRunningOnes) {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  std::atomic<int> ran{0};
  std::thread releaser;
  {
    ThreadPool pool(1);
    pool.submit([&] {
      started = true;
      while (!release) std::this_thread::yield();
      ++ran;
    });
    for (int i = 0; i < 5; ++i) pool.submit([&] { ++ran; });
    while (!started) std::this_thread::yield();
    // Released only well after the destructor has begun, also on a loaded machine.
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      release = true;
    });
  }  // the destructor waits for the running task, drops the rest
  releaser.join();
  EXPECT_EQ(ran.load(), 1);
}

TEST(ThreadPool, CountBelowOneStillStartsOneWorker) {
  for (int count : {0, -3}) {
    ThreadPool pool(count);
    EXPECT_EQ(pool.getNumThreads(), 1u);
    std::atomic<bool> ran{false};
    pool.submit([&] { ran = true; });
    pool.wait();  // would never return without a worker
    EXPECT_TRUE(ran);
  }
}

TEST(ThreadPool, WorkersAreNamedCutToTheOsLimit) {
  ThreadPool pool(1);
  char names[2][32] = {};
  std::atomic<int> ran{0};
  for (auto& name : names)
    pool.submit([&] {
      pthread_getname_np(pthread_self(), name, sizeof(name));
      ++ran;
    });
  while (ran.load() < 2) std::this_thread::yield();  // both on the worker
  pool.wait();
  for (const auto& name : names) EXPECT_STREQ(name, "Korvelle Thread");
}

TEST(ThreadPool, OwnerRunsUnclaimedTasksInWait) {
  // No worker can take a task while the only one is held: wait() runs the
  // rest on the owner's thread, in submission order.
  ThreadPool pool(1);
  std::atomic<bool> release{false};
  std::atomic<bool> held{false};
  pool.submit([&] {});  // the batch's first task wakes nobody
  pool.submit([&] {     // the second wakes the worker, which takes both in turn
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();
  const std::thread::id owner = std::this_thread::get_id();
  std::vector<std::thread::id> ranOn;
  for (int i = 0; i < 3; ++i) pool.submit([&] { ranOn.push_back(std::this_thread::get_id()); });
  pool.submit([&] { release = true; });
  pool.wait();
  EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, owner));
}

TEST(ThreadPool, WideBatchWakesEnoughWorkers) {
  // Every task waits until all of them run at once: this needs the three
  // workers woken from their sleep plus the owner. Every other round the
  // owner pauses halfway through submitting, so that the workers start to
  // help before the batch is complete. Every third round starts while the
  // workers of the last one are still on their way to sleep. A lost wake-up
  // shows as a timeout instead of a hang.
  ThreadPool pool(3);
  for (int round = 0; round < 60; ++round) {
    // Workers go to sleep, or are about to.
    std::this_thread::sleep_for(std::chrono::microseconds(round % 3 == 2 ? 30 : 1000));
    std::atomic<int> arrived{0};
    std::atomic<int> timedOut{0};
    for (int i = 0; i < 4; ++i) {
      if (i == 2 && round % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
      pool.submit([&] {
        ++arrived;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < 4)
          if (std::chrono::steady_clock::now() > deadline) {
            ++timedOut;
            return;
          }
      });
    }
    pool.wait();
    ASSERT_EQ(timedOut.load(), 0) << "round " << round;
  }
}

TEST(ThreadPool, Factory) {
  auto multi = createThreadPool(MultiThreaded);
  EXPECT_EQ(multi->getType(), MultiThreaded);
  EXPECT_EQ(multi->getNumThreads(), static_cast<uint64_t>(hardwareThreadCount()));
  EXPECT_GE(multi->getNumThreads(), 1u);
  for (int type : {0, 2, -1}) {
    auto single = createThreadPool(static_cast<ThreadPoolType>(type));
    EXPECT_EQ(single->getType(), SingleThreaded);
    EXPECT_EQ(single->getNumThreads(), 1u);
  }
}

TEST(ThreadPool, SingleThreadedRunsInlineAndLetsExceptionsOut) {
  ThreadPoolSingleThreaded pool;
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ranOn;
  pool.submit([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, caller);
  EXPECT_THROW(pool.submit([] { throw std::logic_error("x"); }), std::logic_error);
  EXPECT_NO_THROW(pool.wait());
}

TEST(ThreadPool, ManyBatchesStress) {
  // Batch sizes across the first slot chunk's end, plain counters written by
  // each task into its own place (TSan sees any unordered hand-off), and
  // pauses after which the workers have gone to sleep.
  ThreadPool pool(4);
  std::vector<int> counts(200, 0);
  int total = 0;
  for (int batch = 0; batch < 300; ++batch) {
    const int size = (batch * 37) % 200 + 1;
    for (int i = 0; i < size; ++i) pool.submit([&counts, i] { ++counts[i]; });
    pool.wait();
    total += size;
    if (batch % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int sum = 0;
  for (int count : counts) sum += count;
  EXPECT_EQ(sum, total);
}

TEST(ThreadPool, BatchWithoutWaitStartsOverAfterItFinished) {
  // An owner that never waits: finished tasks free their slots for the next
  // ones, and a later wait() still sees every task done.
  ThreadPool pool(2);
  std::atomic<int> ran{0};
  for (int i = 0; i < 1000; ++i) {
    pool.submit([&] { ++ran; });
    pool.submit([&] { ++ran; });  // the second task of a batch wakes a worker
  }
  pool.wait();
  EXPECT_EQ(ran.load(), 2000);
}

// Tasks that submit tasks, three levels deep: wait() returns only once the
// grandchildren have run, each exactly once, on the multi-threaded pools and
// inline on the single-threaded one. Plain counters per task (TSan sees any
// unordered hand-off), and pauses after which the workers sleep.
TEST(ThreadPool, TasksPostedByRunningTasksAreCoveredByWait) {
  auto runTree = [](ThreadPoolBase& pool, int round) {
    constexpr int kRoots = 5, kFanOut = 3;
    std::vector<int> ran(kRoots * (1 + kFanOut + kFanOut * kFanOut), 0);
    for (int r = 0; r < kRoots; ++r) {
      pool.submit([&pool, &ran, r, round] {
        const int base = r * (1 + kFanOut + kFanOut * kFanOut);
        ++ran[base];
        for (int c = 0; c < kFanOut; ++c) {
          pool.submit([&pool, &ran, base, c, round] {
            ++ran[base + 1 + c];
            if (round % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
            for (int g = 0; g < kFanOut; ++g)
              pool.submit([&ran, base, c, g] { ++ran[base + 1 + kFanOut + c * kFanOut + g]; });
          });
        }
      });
    }
    pool.wait();
    for (std::size_t i = 0; i < ran.size(); ++i) ASSERT_EQ(ran[i], 1) << "task " << i << " round " << round;
  };
  for (int workers : {1, 2, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    ThreadPool pool(workers);
    for (int round = 0; round < 60; ++round) {
      runTree(pool, round);
      if (round % 20 == 10) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ThreadPoolSingleThreaded inline_;
  runTree(inline_, 0);
}

TEST(ThreadPool, FailureOfAPostedTaskIsRethrownByWait) {
  ThreadPool pool(2);
  std::atomic<int> ran{0};
  pool.submit([&] {
    pool.submit([&] {
      pool.submit([] { throw std::runtime_error("grandchild"); });
      ++ran;
    });
    ++ran;
  });
  EXPECT_THROW(pool.wait(), std::runtime_error);
  EXPECT_EQ(ran.load(), 2);
  EXPECT_NO_THROW(pool.wait());
}

}  // namespace
