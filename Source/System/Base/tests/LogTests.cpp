/*
 * Pins down how the process-wide logger filters by level, prefixes level names and hands text
 * either to an installed listener or to standard error. Tests read the result through a capturing
 * listener or through captured standard error, and the fixture resets the shared level and
 * listener around them. The later tests log from several threads, replace the listener during
 * calls and log from within a listener, checking that calls stay serialised and that a listener
 * stays alive while in use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Base/KRVLog.h"

using namespace KRV;

namespace {

// Restores the logger's level and listener after each test.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::the().setLogLevel(LOG_WARNING); }
  // Some tests leave a listener installed that captures locals of the test body by reference.
  // Those locals are gone once the body returns, so the listener has to go before anything else
  // logs.
  void TearDown() override {
    Log::the().removeListener();
    Log::the().setLogLevel(LOG_WARNING);
  }

  std::string captureStderr(const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStderr();
  }
};

}  // namespace

TEST_F(LogTest, LevelFilterAndNames) {
  struct Case {
    int current;
    int level;
    std::string message;
    std::string expected;
  };
  // A message passes when its level is not above the current one: 2 against 2 is written, 3
  // against 2 is dropped, and so is 0 against -1. Level 0 has an empty name, so its lines start
  // with a bare colon. No newline is added to the text.
  const std::vector<Case> cases = {
      {2, 2, "x", "WARNING: x"},   {2, 3, "x", ""},        {2, 1, "", "ERROR: "},    {2, 0, "msg", ": msg"},
      {0, 0, "m", ": m"},          {0, 1, "m", ""},        {-1, 0, "m", ""},         {100, 3, "d", "DEBUG: d"},
      {3, 3, "d\n", "DEBUG: d\n"}, {1, 2, "w", ""},
  };
  for (const Case& c : cases) {
    Log::the().setLogLevel(c.current);
    const std::string written = captureStderr(
        [&] { Log::the().logMessage(c.message, static_cast<LogLevel>(c.level), "Source/test", 1); });
    EXPECT_EQ(written, c.expected) << "current " << c.current << " level " << c.level;
  }
}

TEST_F(LogTest, ListenerGetsExactBytesAndStderrNothing) {
  std::string received;
  int receivedLength = -1;
  Log::the().setListener([&](const char* text, int length) {
    received.assign(text, static_cast<std::size_t>(length));
    receivedLength = length;
    // The length excludes the terminating zero, which must still be there for listeners that treat
    // the text as a C string.
    EXPECT_EQ(text[length], '\0');
  });
  const std::string written = captureStderr([] { Log::the().logMessage("hello\n", LOG_ERROR, "f", 2); });
  EXPECT_EQ(written, "");
  EXPECT_EQ(received, "ERROR: hello\n");
  // The 7 characters of the prefix plus the 6 of the message, newline included.
  EXPECT_EQ(receivedLength, 13);

  Log::the().write("raw text");
  EXPECT_EQ(received, "raw text");

  Log::the().removeListener();
  Log::the().removeListener();  // nothing installed: no effect
  EXPECT_EQ(captureStderr([] { Log::the().write("to stderr"); }), "to stderr");
}

TEST_F(LogTest, UnnamedLevelThatPassesThrows) {
  // With the limit at 100, level 4 gets past the filter and fails at the name lookup; -1 does so
  // as well.
  Log::the().setLogLevel(100);
  EXPECT_THROW(Log::the().logMessage("x", static_cast<LogLevel>(4), "f", 1), std::out_of_range);
  EXPECT_THROW(Log::the().logMessage("x", static_cast<LogLevel>(-1), "f", 1), std::out_of_range);
  Log::the().setLogLevel(2);
  // The filter comes first: 4 is above 2, so the missing name doesn't matter and nothing is
  // thrown.
  EXPECT_NO_THROW(Log::the().logMessage("x", static_cast<LogLevel>(4), "f", 1));
  // The logger stays usable after a throwing listener.
  Log::the().setListener([](const char*, int) { throw std::runtime_error("listener failed"); });
  // The listener's exception reaches the caller. The next message must still get through, which
  // would fail if the logger stayed locked or marked as busy.
  EXPECT_THROW(Log::the().logMessage("x", LOG_ERROR, "f", 1), std::runtime_error);
  std::string received;
  Log::the().setListener([&](const char* text, int length) { received.assign(text, length); });
  Log::the().logMessage("y", LOG_ERROR, "f", 1);
  EXPECT_EQ(received, "ERROR: y");
}

TEST_F(LogTest, MacroFormatsOnlyWhenEnabled) {
  std::vector<std::string> lines;
  Log::the().setListener([&](const char* text, int length) { lines.emplace_back(text, length); });
  int evaluated = 0;
  auto countedArgument = [&] {
    ++evaluated;
    return 7;
  };
  // Debug is above the fixture's warning level, so the macro must skip its arguments altogether;
  // only the second line calls countedArgument.
  KRV_LOG(LOG_DEBUG, "f", "value %d\n", countedArgument());
  KRV_LOG(LOG_WARNING, "f", "value %d\n", countedArgument());
  EXPECT_EQ(evaluated, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "WARNING: value 7\n");
}

TEST_F(LogTest, FatalAssertMessage) {
  EXPECT_EQ(Log::fatalAssertMessage("f", 7, false), "Korvelle:f:7FATAL ASSERT: try to keep running\n");
  EXPECT_EQ(Log::fatalAssertMessage("a/b.cpp", 120, true), "Korvelle:a/b.cpp:120FATAL ASSERT: exit system\n");
}

TEST_F(LogTest, EightThreadsNeverInterleaveNorOverlapInTheListener) {
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::string> lines;
  Log::the().setListener([&](const char* text, int length) {
    // A non-zero previous count means that another thread is still inside the listener.
    if (inside.fetch_add(1) != 0) overlapped = true;
    lines.emplace_back(text, length);  // unsynchronised on purpose: the logger serialises calls
    inside.fetch_sub(1);
  });
  constexpr int kThreads = 8;
  constexpr int kMessages = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string message = "thread " + std::to_string(t) + " " + std::string(40, char('a' + t)) + "\n";
      for (int i = 0; i < kMessages; ++i) Log::the().logMessage(message, LOG_ERROR, "f", i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  Log::the().removeListener();

  EXPECT_FALSE(overlapped);
  ASSERT_EQ(lines.size(), std::size_t(kThreads * kMessages));
  std::map<std::string, int> counts;
  // Each thread sends one distinct text, so a mixed line would show up as an extra key; 8 keys
  // with 500 hits each prove that nothing was lost or merged.
  for (const std::string& line : lines) ++counts[line];
  ASSERT_EQ(counts.size(), std::size_t(kThreads));
  for (const auto& [line, count] : counts) {
    EXPECT_EQ(count, kMessages);
    EXPECT_EQ(line.rfind("ERROR: thread ", 0), 0u) << line;
  }
}

TEST_F(LogTest, ListenerReplacedWhileOthersLog) {
  // Each listener owns a token; it must still be alive whenever it is called,
  // even when another thread replaces the listener mid-call.
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> sawDestroyed{false};
  auto makeListener = [&] {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    struct Token {
      std::shared_ptr<std::atomic<bool>> alive;
      ~Token() { *alive = false; }
    };
    // Token is built in place, because destroying a temporary copy would already set the shared
    // flag to false.
    std::shared_ptr<Token> token(new Token{alive});
    return Log::Listener([&, token](const char*, int) {
      if (!*token->alive) sawDestroyed = true;
      ++calls;
    });
  };
  std::vector<std::thread> loggers;
  for (int t = 0; t < 4; ++t)
    loggers.emplace_back([&] {
      while (!stop) Log::the().logMessage("x\n", LOG_ERROR, "f", 1);
    });
  // Keep swapping until the loggers have made plenty of calls (bounded in time).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Runs until there have been at least 2000 swaps and 2000 calls, or until ten seconds have
  // passed.
  for (int i = 0; (i < 2000 || calls < 2000) && std::chrono::steady_clock::now() < deadline; ++i)
    Log::the().setListener(makeListener());
  stop = true;
  for (std::thread& thread : loggers) thread.join();
  EXPECT_FALSE(sawDestroyed);
  EXPECT_GT(calls.load(), 0);
}

TEST_F(LogTest, ListenerMayLogAndSwapWithoutDeadlock) {
  std::string received;
  Log::the().setListener([&](const char* text, int length) {
    received.append(text, length);
    // Logging from inside goes to standard error instead of re-entering.
    Log::the().logMessage("nested\n", LOG_ERROR, "f", 1);
  });
  const std::string written = captureStderr([] { Log::the().logMessage("outer\n", LOG_ERROR, "f", 1); });
  EXPECT_EQ(received, "ERROR: outer\n");
  EXPECT_EQ(written, "ERROR: nested\n");

  int replacementCalls = 0;
  // The running listener replaces itself: the first message only installs the counter and the
  // second one reaches it, hence one call.
  Log::the().setListener([&](const char*, int) {
    Log::the().setListener([&](const char*, int) { ++replacementCalls; });
  });
  Log::the().logMessage("first\n", LOG_ERROR, "f", 1);
  Log::the().logMessage("second\n", LOG_ERROR, "f", 1);
  EXPECT_EQ(replacementCalls, 1);
}
