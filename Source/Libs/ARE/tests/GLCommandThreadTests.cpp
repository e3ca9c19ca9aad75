#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ARE/opengl/GLCommandThread.h"

using ARE::GLCommandThread;

TEST(GLCommandThread, RunsOnItsOwnThreadAndRethrowsInThePoster) {
  GLCommandThread thread;
  std::thread::id ranOn;
  thread.runOnThread([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(thread.isCommandThread());

  EXPECT_THROW(thread.runOnThread([] { throw std::invalid_argument("closure failed"); }), std::invalid_argument);
  try {
    thread.runOnThread([] { throw std::runtime_error("second"); });
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "second");
  }
  // An empty function counts as throwing; the thread keeps running.
  EXPECT_THROW(thread.runOnThread(std::function<void()>()), std::bad_function_call);
  int value = 0;
  thread.runOnThread([&] { value = 7; });
  EXPECT_EQ(value, 7);
}

TEST(GLCommandThread, NestedPostsRunInline) {
  GLCommandThread thread;
  std::vector<int> order;
  thread.runOnThread([&] {
    order.push_back(1);
    EXPECT_TRUE(thread.isCommandThread());
    thread.runOnThread([&] { order.push_back(2); });
    EXPECT_THROW(thread.runOnThread([] { throw std::logic_error("inner"); }), std::logic_error);
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GLCommandThread, PostsFromManyThreadsAllRunInOrderPerThread) {
  GLCommandThread thread;
  constexpr int kThreads = 8, kPosts = 200;
  std::map<int, std::vector<int>> seen;  // touched only on the command thread
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) thread.runOnThread([&, t, i] { seen[t].push_back(i); });
    });
  for (auto& poster : posters) poster.join();
  thread.runOnThread([&] {
    ASSERT_EQ(seen.size(), size_t(kThreads));
    for (auto& [t, values] : seen) {
      ASSERT_EQ(values.size(), size_t(kPosts)) << "thread " << t;
      for (int i = 0; i < kPosts; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], i);
    }
  });
}

TEST(GLCommandThread, DestructionRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  std::thread poster;
  {
    GLCommandThread thread;
    poster = std::thread([&] {
      for (int i = 0; i < 50; ++i) thread.runOnThread([&] { ++ran; });
    });
    poster.join();
  }
  EXPECT_EQ(ran.load(), 50);
}
