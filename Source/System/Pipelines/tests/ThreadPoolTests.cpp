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
  ThreadPool pool(1);  // one worker: taking order is running order
  std::mutex mutex;
  std::vector<int> order;
  for (int i = 0; i < 10; ++i)
    pool.submit([&, i] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(i);
    });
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
  ThreadPool pool(1);  // sequential, so "second" is stored last
  pool.submit([] { throw std::runtime_error("first"); });
  pool.submit([] { throw std::runtime_error("second"); });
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
  char name[32] = {};
  pool.submit([&] { pthread_getname_np(pthread_self(), name, sizeof(name)); });
  pool.wait();
  EXPECT_STREQ(name, "Korvelle Thread");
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
  ThreadPool pool(4);
  std::atomic<int> total{0};
  for (int batch = 0; batch < 200; ++batch) {
    for (int i = 0; i < 8; ++i) pool.submit([&] { ++total; });
    pool.wait();
    ASSERT_EQ(total.load(), (batch + 1) * 8);
  }
}

}  // namespace
