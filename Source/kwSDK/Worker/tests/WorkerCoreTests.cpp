// The worker's thread, queues and stop on a small test worker whose commands
// and frames are stand-ins: a command is its name, executing "fail" throws,
// "slow" sleeps, and a frame queues one event set with a tracking state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Worker/kwWorkerCore.h"

using namespace KRV;
using namespace KRV::kwSDK;
using namespace std::chrono_literals;

namespace {

// The name does double duty: executeJsonCommand picks its behaviour from it, and it comes back as
// commandName in error objects.
class NamedCommand : public CommandPayload {
 public:
  explicit NamedCommand(std::string name) : name_(std::move(name)) {}
  const std::string& getName() const override { return name_; }

 private:
  std::string name_;
};

class TestWorker : public WorkerCore {
 public:
  explicit TestWorker(bool synchronous) : WorkerCore(synchronous) {}
  // Stop has to run here and not in ~WorkerCore: it calls releasePipeline, and the worker thread
  // it joins uses the overrides and counters of this class, which are gone once this destructor
  // has finished.
  ~TestWorker() override { stop(); }

  void push(const std::string& name, kwJsonCommandCallback callback, void* clientData) {
    enqueue(JsonCommandRecord{std::make_unique<NamedCommand>(name), callback, clientData});
  }
  void pushBinary(const std::string& name, kwJsonAndBinaryCommandCallback callback, void* clientData) {
    enqueue(JsonAndBinaryCommandRecord{std::make_unique<NamedCommand>(name), callback, clientData});
  }

  std::atomic<int> frames{0};
  std::atomic<int> executed{0};
  std::atomic<int> released{0};
  std::atomic<bool> throwInFrame{false};
  // On a synchronous worker there is no such thread: the caller of drainJsonCommands fills this,
  // so the drain test may read it without a lock.
  std::vector<std::string> order;  // executed command names (worker thread only)

 protected:
  Json::Value executeJsonCommand(const CommandPayload& command) override {
    ++executed;
    order.push_back(command.getName());
    // Thrown before any result exists, so the callback gets an error object with code 406 and a
    // null answer.
    if (command.getName() == "fail") throw CommandException(406, "", "Tracker not allocated");
    if (command.getName() == "slow") std::this_thread::sleep_for(20ms);
    // Frames come from the thread only while tracking is flagged as running, so tests that need
    // frames push "run" first.
    if (command.getName() == "run") setTrackingFlags(true);
    if (command.getName() == "pause") setTrackingFlags(false);
    // Queues a command from inside a drain. It has no callback, so its execution shows in the
    // order list but not among the answers.
    if (command.getName() == "pushMore") push("late", nullptr, nullptr);
    // A null value reaches the callback as a null answer text, next to a null error; record counts
    // that case in nullBoth.
    if (command.getName() == "null") return Json::Value();
    return Json::Value(command.getName());
  }
  BinaryResult executeJsonAndBinaryCommand(const CommandPayload& command) override {
    BinaryResult result;
    result.json = Json::Value(command.getName());
    // Allocated with array new because ownership passes along with the result and the receiver
    // frees it with delete[].
    result.block = new char[3]{'a', 'b', 'c'};
    result.size = 3;
    return result;
  }
  bool frameStep() override {
    // The exchange clears the flag as it reads it, so one request fails exactly one frame. The
    // throw comes before the count, so a failed frame is not included in frames.
    if (throwInFrame.exchange(false)) throw std::runtime_error("frame failed");
    // This is the mutex that lock() takes, which is how a host holds frames back. It is not
    // recursive, so the caller of frameStep must not hold it already. The event set is queued
    // while it is held, so no set can arrive during a host's lock.
    std::lock_guard<std::mutex> lock(workerMutex());
    ++frames;
    auto events = std::make_unique<EventSet>();
    events->trackingState = std::make_unique<Event<std::string>>("\"tracked\"\n");
    queueEvents(std::move(events));
    return true;
  }
  void releasePipeline() override { ++released; }
};

// Collects what the callbacks receive. The mutex is needed because one test delivers from a second
// thread while others call stop from several threads. Tests declare it before the worker, so that
// the stop in the worker's destructor can still deliver into it.
struct Answers {
  std::mutex mutex;
  std::vector<std::string> errors;
  std::vector<std::string> answers;
  int nullBoth = 0;
};

// Exactly one of three things is noted per call: an error, an answer, or neither. The sum of the
// three therefore equals the number of callbacks as long as error and answer do not come together.
void record(const char* error, const char* answer, void* clientData) {
  auto* a = static_cast<Answers*>(clientData);
  std::lock_guard<std::mutex> lock(a->mutex);
  if (error) a->errors.push_back(error);
  if (answer) a->answers.push_back(answer);
  if (!error && !answer) ++a->nullBoth;
}

void recordBinary(const char* error, const char* answer, const char* block, uint32_t size, void* clientData) {
  record(error, answer, clientData);
  // A cancelled command has no block, so the size is checked only when there is one. The block
  // belongs to the host from here on and must be freed with delete[].
  if (block) {
    EXPECT_EQ(size, 3u);
    delete[] block;
  }
}

// Polls about once a millisecond. The condition is tested before the deadline, so one that already
// holds succeeds whatever the limit; a condition that itself blocks can overrun the limit by the
// length of its call.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The exact text of a cancellation, newline included. It holds for commands pushed under the name
// "cmd" and no other.
const std::string kCanceled = "{\"commandName\":\"cmd\",\"errorCode\":700,\"info\":\"\",\"message\":\"Command has been canceled\"}\n";

// Gathers log lines, possibly from the worker thread, hence the mutex. The listener captures this
// object, so tests create it before the worker: the worker is then stopped before the listener is
// removed.
class LogCapture {
 public:
  LogCapture() {
    Log::the().setListener([this](const char* text, int) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(text);
    });
  }
  ~LogCapture() { Log::the().removeListener(); }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(lines);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

}  // namespace

TEST(WorkerCoreTest, EveryQueuedCommandIsAnsweredOnceAtStop) {
  Answers answers;
  TestWorker worker(false);
  // The worker is not started, so nothing leaves the queue by execution. The 1001st push exceeds
  // the capacity of 1000 and drops one command, whose answer is listed for later delivery.
  for (int i = 0; i < 1001; ++i) worker.push("cmd", record, &answers);
  worker.pushBinary("cmd", recordBinary, &answers);
  worker.push("cmd", nullptr, nullptr);  // no callback: nothing to call
  EXPECT_TRUE(answers.errors.empty());   // never answered from inside a push
  worker.stop();
  // The sum is 1001 commands with a callback plus the binary one, no matter whether each was still
  // queued or had been dropped for a newer one. The command without a callback adds nothing.
  ASSERT_EQ(answers.errors.size(), 1002u);  // 1000 queued, the one the full queue dropped, the binary one
  for (const std::string& error : answers.errors) EXPECT_EQ(error, kCanceled);
  EXPECT_EQ(worker.executed.load(), 0);
  // The pipeline is released by a stop even though the worker was not started.
  EXPECT_EQ(worker.released.load(), 1);
  const std::size_t before = answers.errors.size();
  worker.stop();
  worker.processCallbacks();
  EXPECT_EQ(answers.errors.size(), before);
}

TEST(WorkerCoreTest, DroppedCommandIsAnsweredByTheNextDelivery) {
  Answers answers;
  TestWorker worker(true);
  // Fills the queue exactly to its capacity, so that the next push has to drop a command.
  for (int i = 0; i < 1000; ++i) worker.push("cmd", record, &answers);
  worker.push("newest", record, &answers);
  EXPECT_TRUE(answers.errors.empty());
  // Delivers the listed answer without executing anything; the 1000 commands still queued are
  // cancelled later, by the destructor's stop.
  worker.processCallbacks();
  ASSERT_EQ(answers.errors.size(), 1u);
  EXPECT_EQ(answers.errors[0], kCanceled);
}

TEST(WorkerCoreTest, DrainRunsOnlyTheCommandsPresentAtItsStart) {
  Answers answers;
  TestWorker worker(true);
  worker.start();
  worker.push("pushMore", record, &answers);
  worker.push("fail", record, &answers);
  worker.push("null", record, &answers);
  // Three commands are present when this drain begins. "pushMore" adds "late" meanwhile, which has
  // to wait for the next drain; without that limit a command that queues another could keep a
  // drain from ending.
  worker.drainJsonCommands();
  EXPECT_EQ(worker.order, (std::vector<std::string>{"pushMore", "fail", "null"}));
  worker.drainJsonCommands();
  EXPECT_EQ(worker.order.back(), "late");
  worker.processCallbacks();
  EXPECT_EQ(answers.answers, std::vector<std::string>{"\"pushMore\"\n"});
  EXPECT_EQ(answers.errors,
            std::vector<std::string>{
                "{\"commandName\":\"fail\",\"errorCode\":406,\"info\":\"\",\"message\":\"Tracker not allocated\"}\n"});
  // The three callbacks split into one answer, one error and one call with both texts null; "late"
  // had no callback.
  EXPECT_EQ(answers.nullBoth, 1);
}

TEST(WorkerCoreTest, DrainsExecuteNothingBeforeStart) {
  Answers answers;
  TestWorker worker(true);
  worker.push("cmd", record, &answers);
  // The drain leaves the command in the queue instead of discarding it, so the start below still
  // finds it to cancel. That callback runs inside start, on this thread.
  worker.drainJsonCommands();
  EXPECT_EQ(worker.executed.load(), 0);
  worker.start();  // a start stops first: the queued command is cancelled
  EXPECT_EQ(answers.errors, std::vector<std::string>{kCanceled});
}

TEST(WorkerCoreTest, BinaryAnswersCarryTheirBlock) {
  Answers answers;
  TestWorker worker(true);
  worker.start();
  worker.pushBinary("bin", recordBinary, &answers);
  worker.pushBinary("dropped", nullptr, nullptr);  // its block is released undelivered
  worker.drainJsonAndBinaryCommands();
  worker.processBinaryCallbacks();
  // The callback of "bin" also checks the size of 3 and frees the block, so one delivered answer
  // covers the whole hand-over.
  EXPECT_EQ(answers.answers, std::vector<std::string>{"\"bin\"\n"});
}

TEST(WorkerCoreTest, ThreadRunsCommandsAndFramesAndIsNamed) {
  Answers answers;
  TestWorker worker(false);
  EXPECT_FALSE(worker.isRunning());
  worker.start();
  EXPECT_TRUE(worker.isRunning());
  worker.push("run", record, &answers);
  ASSERT_TRUE(waitFor([&] { return worker.frames.load() >= 3; }));

  bool named = false;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      // Linux lists each thread of the process as a directory here, with the thread's name in
      // comm. The name looked for has 15 characters, the longest Linux keeps, so a longer one
      // could not be found whole.
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == "Korvelle Worker") named = true;
    }
    closedir(dir);
  }
  EXPECT_TRUE(named);

  // A plain int is enough because listeners run on the thread that pumps events, which is this
  // one, inside waitEvents.
  int delivered = 0;
  worker.addTrackingStateListener([](const char* json, void* c) {
    EXPECT_STREQ(json, "\"tracked\"\n");
    ++*static_cast<int*>(c);
  }, &delivered);
  // The event queue holds one set and a new set replaces an undelivered one, so frames finished
  // between two waits count once. Two deliveries therefore need at least two rounds.
  ASSERT_TRUE(waitFor([&] {
    worker.waitEvents(100);
    return delivered >= 2;
  }));
  worker.stop();
  EXPECT_FALSE(worker.isRunning());
  worker.processCallbacks();
  // The answer appears once, although stop delivers answers and processCallbacks is called again
  // after it.
  EXPECT_EQ(answers.answers, std::vector<std::string>{"\"run\"\n"});
}

TEST(WorkerCoreTest, PausedWorkerSleepsUntilAPushWakesIt) {
  Answers answers;
  TestWorker worker(false);
  worker.frameTimer().setTargetFPS(0);  // pacing off: an idle loop would spin
  worker.start();
  // Gives the thread time to go to sleep, so that the push has to wake it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(worker.executed.load(), 0);
  const auto pushed = std::chrono::steady_clock::now();
  worker.push("cmd", record, &answers);
  ASSERT_TRUE(waitFor([&] { return worker.executed.load() == 1; }));
  EXPECT_LT(std::chrono::steady_clock::now() - pushed, 1s);
  EXPECT_EQ(worker.frames.load(), 0);
}

TEST(WorkerCoreTest, FrameExceptionIsLoggedAndTheThreadGoesOn) {
  LogCapture log;
  TestWorker worker(false);
  worker.start();
  // Set before "run" is pushed, so the first frame is the one that throws; the two frames waited
  // for next show that the loop outlived it.
  worker.throwInFrame = true;
  worker.push("run", nullptr, nullptr);
  ASSERT_TRUE(waitFor([&] { return worker.frames.load() >= 2; }));
  // Ends the thread before the lines are taken, so that it adds none afterwards.
  worker.stop();
  const auto lines = log.take();
  int errors = 0;
  for (const auto& line : lines) errors += line == "ERROR: An exception occurred: frame failed\n";
  EXPECT_EQ(errors, 1);
}

TEST(WorkerCoreTest, WaitEventsReturnsAtOnceWhilePausedAndTimesOutWhileRunning) {
  LogCapture log;
  TestWorker worker(false);
  worker.start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(worker.waitEvents(5000));  // paused
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  worker.setTrackingFlags(true);  // running, but frames come from the thread only after a turn
  worker.lock();                  // hold frames back
  // Takes out a set queued before the lock was obtained. With the lock held no further set
  // arrives, and the wait below, which has a limit of zero, finds the queue empty.
  worker.pollEvents();
  const bool waited = worker.waitEvents(0);
  // Must come before stop, and before an assertion that may leave the test: stop joins the thread,
  // which may be waiting in frameStep for this very lock.
  worker.unlock();
  if (!waited) {
    const auto lines = log.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "WARNING: Worker::waitEvents: Timeout\n");
  }
  worker.stop();
}

TEST(WorkerCoreTest, StopWakesAHostBlockedInWait) {
  TestWorker worker(false);
  worker.start();
  worker.push("run", nullptr, nullptr);
  ASSERT_TRUE(waitFor([&] { return worker.frames.load() >= 1; }));
  worker.lock();  // no more frames: the waiter blocks
  worker.pollEvents();
  std::atomic<bool> returned{false};
  bool result = false;
  std::thread waiter([&] {
    // Ten seconds is far longer than the test needs, so an early return means that the waiter was
    // woken and did not time out.
    result = worker.waitEvents(10000);
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  worker.unlock();
  worker.stop();
  waiter.join();
  EXPECT_TRUE(returned.load());
  // True is expected whether the waiter was woken by stop or by a frame that queued its set
  // between the unlock and the stop. The plain bool may be read here because the join came first.
  EXPECT_TRUE(result);
}

TEST(WorkerCoreTest, HostLockHoldsFramesBack) {
  TestWorker worker(false);
  worker.start();
  worker.push("run", nullptr, nullptr);
  ASSERT_TRUE(waitFor([&] { return worker.frames.load() >= 1; }));
  worker.lock();
  const int held = worker.frames.load();
  // With a frame interval of 33.333 ms this pause would otherwise see about three more frames.
  std::this_thread::sleep_for(120ms);
  EXPECT_LE(worker.frames.load(), held + 1);
  worker.unlock();
  ASSERT_TRUE(waitFor([&] { return worker.frames.load() > held + 1; }));
  worker.stop();
}

TEST(WorkerCoreTest, ConcurrentPushesAndDeliveries) {
  Answers answers;
  TestWorker worker(false);
  worker.start();
  std::vector<std::thread> pushers;
  for (int t = 0; t < 4; ++t)
    pushers.emplace_back([&] {
      // Four threads with 200 pushes each make 800 commands, below the capacity of 1000, so none
      // can be dropped and no cancellation is expected.
      for (int i = 0; i < 200; ++i) worker.push("cmd", record, &answers);
    });
  std::atomic<bool> done{false};
  std::thread deliverer([&] {
    while (!done.load()) worker.processCallbacks();
  });
  for (auto& p : pushers) p.join();
  // A command is counted at the beginning of its execution, so its answer may not be listed yet.
  // The stop below joins the thread and delivers what the deliverer missed.
  ASSERT_TRUE(waitFor([&] { return worker.executed.load() == 800; }));
  done = true;
  deliverer.join();
  worker.stop();
  std::lock_guard<std::mutex> lock(answers.mutex);
  EXPECT_EQ(answers.answers.size(), 800u);
  EXPECT_TRUE(answers.errors.empty());
}

// A second stop while the first is still delivering its cancellation answers
// waits for it and reports the same result: here the first failure, which a
// throwing callback left.
TEST(WorkerCoreTest, ConcurrentStopWaitsForTheFirstAndSharesItsResult) {
  struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
  } gate;
  TestWorker worker(false);
  // The worker was not started, so this callback is called from the first stop, as part of its
  // cancellations, and the exception leaves through that stop.
  worker.push("cmd", [](const char*, const char*, void* c) {
    auto* g = static_cast<Gate*>(c);
    g->entered = true;
    std::this_thread::sleep_for(100ms);
    g->finished = true;
    throw std::runtime_error("callback failed");
  }, &gate);

  std::atomic<bool> firstThrew{false};
  std::thread first([&] {
    try {
      worker.stop();
    } catch (const std::runtime_error&) {
      firstThrew = true;
    }
  });
  // Ensures that the second stop begins while the first is inside the callback, which stays there
  // for another 100 ms.
  ASSERT_TRUE(waitFor([&] { return gate.entered.load(); }));
  bool secondThrew = false;
  try {
    worker.stop();
  } catch (const std::runtime_error&) {
    secondThrew = true;
  }
  EXPECT_TRUE(gate.finished.load());  // it returned only once the first stop was done
  first.join();
  EXPECT_TRUE(firstThrew.load());
  EXPECT_TRUE(secondThrew);
  // Two calls but one release: the second stop waited for the first and did no work of its own.
  EXPECT_EQ(worker.released.load(), 1);
  EXPECT_NO_THROW(worker.stop());  // a later stop is a stop of its own
}

// Start, stop and isRunning from several threads at once: no thread is lost
// or joined twice, every command is answered once, and the worker ends in the
// state of the last call.
TEST(WorkerCoreTest, StartAndStopFromManyThreads) {
  Answers answers;
  TestWorker worker(false);
  std::atomic<int> pushed{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < 4; ++t)
    hosts.emplace_back([&, t] {
      for (int i = 0; i < 150; ++i) {
        // The thread number shifts the cycle, so the threads tend to make different calls at the
        // same moment. Over 150 rounds the four threads push 37, 37, 38 and 38 commands, 150 in
        // total, which stays below the queue's capacity.
        switch ((i + t) % 4) {
          case 0: worker.start(); break;
          case 1: worker.stop(); break;
          case 2: (void)worker.isRunning(); break;
          default:
            worker.push("cmd", record, &answers);
            ++pushed;
        }
      }
    });
  for (auto& host : hosts) host.join();
  worker.start();
  EXPECT_TRUE(worker.isRunning());
  worker.stop();
  EXPECT_FALSE(worker.isRunning());
  std::lock_guard<std::mutex> lock(answers.mutex);
  // A command either was executed or was cancelled by some stop or start. "cmd" yields a non-null
  // answer, so each callback adds one entry to one of the two lists.
  EXPECT_EQ(static_cast<int>(answers.errors.size() + answers.answers.size()), pushed.load());
}
