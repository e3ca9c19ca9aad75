// The worker's building blocks on their own: the bounded queue, frame pacing,
// listener tables, answers and the error object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Base/KRVException.h"
#include "Worker/kwBlockingQueue.h"
#include "Worker/kwCommandAnswers.h"
#include "Worker/kwEvents.h"
#include "Worker/kwFrameTimer.h"
#include "Worker/kwListenerTables.h"

using namespace KRV;
using namespace KRV::kwSDK;
using namespace std::chrono_literals;

TEST(BlockingQueueTest, FifoAndCapacityHandsBackTheOldest) {
  BlockingQueue<int> queue;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.push(std::make_unique<int>(i), 3).empty());
  // The capacity is an argument of each push, not a property of the queue. With 0, 1 and 2 queued
  // and a limit of 3, adding 3 pushes out 0 and hands it back, so the caller can still answer for
  // it; 1, 2 and 3 remain.
  auto dropped = queue.push(std::make_unique<int>(3), 3);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(*dropped[0], 0);
  for (int expected = 1; expected <= 3; ++expected) EXPECT_EQ(*queue.pop(), expected);
  // On an empty queue pop returns null at once; waiting is left to waitPop.
  EXPECT_EQ(queue.pop(), nullptr);
}

TEST(BlockingQueueTest, WaitPopTimesOutTakesItemsAndSeesClosing) {
  BlockingQueue<int> queue;
  std::unique_ptr<int> item;
  // The deadline is a point in time and not a duration. This one has passed by the time it is
  // checked, so an empty queue gives Timeout without a wait.
  EXPECT_EQ(queue.waitPop(item, std::chrono::steady_clock::now()), BlockingQueue<int>::WaitResult::Timeout);
  queue.push(std::make_unique<int>(7), 1);
  EXPECT_EQ(queue.waitPop(item, std::chrono::steady_clock::now() + 1s), BlockingQueue<int>::WaitResult::Item);
  EXPECT_EQ(*item, 7);

  // Closing wakes a waiter at once and wins over a queued item.
  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    queue.setOpen(false);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.waitPop(item, start + 10s), BlockingQueue<int>::WaitResult::Closed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  closer.join();
  // A closed queue still accepts items, but waitPop reports Closed instead of handing them out.
  queue.push(std::make_unique<int>(8), 1);
  EXPECT_EQ(queue.waitPop(item, start + 10s), BlockingQueue<int>::WaitResult::Closed);
}

TEST(BlockingQueueTest, WaiterIsWokenByAPush) {
  BlockingQueue<int> queue;
  std::thread producer([&] {
    // The delay lets the main thread reach its wait first, so the push normally meets a blocked
    // waiter.
    std::this_thread::sleep_for(20ms);
    queue.push(std::make_unique<int>(1), 1);
  });
  std::unique_ptr<int> item;
  EXPECT_EQ(queue.waitPop(item, std::chrono::steady_clock::now() + 10s), BlockingQueue<int>::WaitResult::Item);
  producer.join();
}

TEST(FrameTimerTest, IntervalFromTheTargetRate) {
  struct Case {
    int32_t fps;
    // Intervals are cut to whole microseconds, not rounded: 60 frames per second give 16,666.67
    // microseconds, which become 16,666 and so 16,666,000 ns. Likewise 7 gives 142,857
    // microseconds.
    int64_t intervalNs;
  } cases[] = {{30, 33'333'000}, {7, 142'857'000}, {60, 16'666'000}, {25, 40'000'000}, {1, 1'000'000'000}};
  for (const Case& c : cases) {
    FrameTimer timer;
    timer.setTargetFPS(c.fps);
    EXPECT_EQ(timer.getInterval().count(), c.intervalNs) << c.fps;
  }
  FrameTimer timer;
  // A rate of zero has no interval, so it switches pacing off and leaves the interval from before
  // in place.
  timer.setTargetFPS(0);
  EXPECT_EQ(timer.getInterval().count(), 33'333'000);  // kept
  EXPECT_FALSE(timer.pacingEnabled());
  timer.setTargetFPS(-5);
  // A negative rate is stored and reported as given.
  EXPECT_EQ(timer.getTargetFPS(), -5);
}

TEST(FrameTimerTest, PacingSleepsCatchesUpAndResynchronises) {
  // Every time point is passed in by hand, so the schedule is checked exactly and without sleeping
  // or reading the clock.
  const FrameTimer::TimePoint t0{};
  const FrameTimer::Duration frame{33'333'000};
  FrameTimer timer(t0);
  timer.restart(t0);

  // A light turn sleeps for the rest of its frame.
  EXPECT_EQ(timer.pace(t0 + 10ms), frame - 10ms);
  // Elapsed is the work of the turn, 10 ms, without the sleep of 23.333 ms that pace returned. The
  // reference moves to the planned start of the next frame, not to the time of the call.
  EXPECT_EQ(timer.getElapsed(), 10ms);
  EXPECT_EQ(timer.getReferenceTime(), t0 + frame);

  // Overrun by less than one interval: no sleep, schedule kept.
  const auto late = t0 + frame + frame + 20ms;
  // The reference is t0 + frame, so this turn took 53.333 ms, 20 ms over its interval. The
  // reference advances by just one interval, which lets the following turns make up the delay.
  EXPECT_EQ(timer.pace(late), FrameTimer::Duration(0));
  EXPECT_EQ(timer.getReferenceTime(), t0 + 2 * frame);

  // Overrun by more than one interval: the schedule restarts from now.
  const auto veryLate = t0 + 2 * frame + 3 * frame;
  // Measured from t0 + 2 frames, three intervals have passed, two more than planned. Keeping the
  // old schedule would cause a burst of frames without sleep, so the delay is dropped.
  EXPECT_EQ(timer.pace(veryLate), FrameTimer::Duration(0));
  EXPECT_EQ(timer.getReferenceTime(), veryLate);

  // Woken before the deadline: the next frame is one interval from now.
  const auto early = veryLate + 5ms;
  timer.pace(veryLate + 1ms);  // reference = veryLate + frame
  // The call comes 28.333 ms before the reference. The sleep is a full interval counted from the
  // call, and elapsed is reported as zero rather than as a negative time.
  EXPECT_EQ(timer.pace(early), frame);
  EXPECT_EQ(timer.getElapsed(), FrameTimer::Duration(0));

  // Pacing off: no sleep; elapsed measured from the last turn.
  timer.setTargetFPS(0);
  // With pacing off this call still records its time, which is why the next one, 20 ms later,
  // measures 20 ms.
  EXPECT_EQ(timer.pace(early + 50ms), FrameTimer::Duration(0));
  EXPECT_EQ(timer.pace(early + 70ms), FrameTimer::Duration(0));
  EXPECT_EQ(timer.getElapsed(), 20ms);
}

namespace {
struct Recorder {
  std::vector<std::string> calls;
};
void record(const char* text, void* clientData) { static_cast<Recorder*>(clientData)->calls.push_back(text); }
void other(const char*, void*) {}
using TextList = ListenerList<void (*)(const char*, void*)>;
// A listener is a plain function with one data pointer, and that pointer already leads to the
// Recorder, so the list is reached through this global.
TextList* gSelfRemovingList = nullptr;
// Calls remove from inside its own call. A remove that waited for running calls here would wait
// for itself, so it has to return at once on the delivering thread.
void removeSelf(const char* text, void* clientData) {
  record(text, clientData);
  gSelfRemovingList->remove({removeSelf, clientData});
}
}  // namespace

TEST(ListenerListTest, PairsDuplicatesAndRemovalOrder) {
  TextList list;
  Recorder a, b;
  // An entry without a function is refused, so dispatch has no null pointer to call.
  EXPECT_FALSE(list.add({nullptr, &a}));
  EXPECT_TRUE(list.add({record, &a}));
  EXPECT_TRUE(list.add({record, &b}));
  // The same pair may be added twice and is then called twice per dispatch; the table does not
  // merge duplicates.
  EXPECT_TRUE(list.add({record, &a}));
  list.dispatch("x");
  EXPECT_EQ(a.calls.size(), 2u);
  EXPECT_EQ(b.calls.size(), 1u);

  Recorder c;
  // Both halves of the pair must match: here the function is known but the data is not, and in the
  // next line it is the other way round.
  EXPECT_FALSE(list.remove({record, &c}));
  EXPECT_FALSE(list.remove({other, &a}));
  // Each remove takes out one entry, so a pair added twice needs two removes and the third finds
  // nothing.
  EXPECT_TRUE(list.remove({record, &a}));
  EXPECT_TRUE(list.remove({record, &a}));
  EXPECT_FALSE(list.remove({record, &a}));
  ASSERT_EQ(list.snapshot().size(), 1u);
  EXPECT_EQ(list.snapshot()[0].clientData, &b);
}

TEST(ListenerListTest, ListenerMayRemoveItselfDuringDelivery) {
  TextList list;
  gSelfRemovingList = &list;
  Recorder a;
  list.add({removeSelf, &a});
  list.dispatch("one");
  list.dispatch("two");
  // The first dispatch delivers "one" and removes the entry, so "two" has nobody to reach.
  EXPECT_EQ(a.calls, std::vector<std::string>{"one"});
}

namespace {
// A listener that stays in its call for a while, so a remove can meet it there.
struct SlowCall {
  std::atomic<int> entered{0};
  std::atomic<int> finished{0};
};
// While entered is 1 and finished is 0, the call is in progress. The sleep keeps that window open
// for 100 ms so that another thread can call remove within it.
void slowListener(const char*, void* clientData) {
  auto* call = static_cast<SlowCall*>(clientData);
  ++call->entered;
  std::this_thread::sleep_for(100ms);
  ++call->finished;
}

// One table of either kind behind the same three operations.
struct TableUnderTest {
  const char* kind;
  std::function<void(void (*)(const char*, void*), void*)> add;
  std::function<bool(void (*)(const char*, void*), void*)> remove;
  std::function<void()> dispatch;
};
using TextMap = NodeListenerMap<std::string, void (*)(const char*, void*)>;

// The operations hold references to the two tables, so both must outlive the returned vector. The
// map is used with the single key "node", which makes it behave like a plain list.
std::vector<TableUnderTest> bothTableKinds(TextList& list, TextMap& map) {
  return {
      {"ListenerList", [&](auto l, void* c) { list.add({l, c}); }, [&](auto l, void* c) { return list.remove({l, c}); },
       [&] { list.dispatch("x"); }},
      {"NodeListenerMap", [&](auto l, void* c) { map.add("node", {l, c}); },
       [&](auto l, void* c) { return map.remove("node", {l, c}); }, [&] { map.dispatch("node", "x"); }},
  };
}

// Set by the test before it dispatches, because removeOthers is a plain function and its data
// pointer is taken by its Recorder.
std::vector<std::pair<void (*)(const char*, void*), void*>> gToRemove;
std::function<bool(void (*)(const char*, void*), void*)> gRemove;
// Expects each remove to succeed, so it may run only once per filling of gToRemove. Its own entry
// is in that list, which keeps it from being called again.
void removeOthers(const char* text, void* clientData) {
  record(text, clientData);
  for (const auto& [listener, data] : gToRemove) EXPECT_TRUE(gRemove(listener, data));
}
}  // namespace

// Once remove returns, the listener is not running on the delivering thread
// and is never called again: the host may free its client data right away.
TEST(ListenerTablesTest, RemoveWaitsForTheRunningCallAndNoCallFollows) {
  TextList list;
  TextMap map;
  for (const TableUnderTest& table : bothTableKinds(list, map)) {
    SCOPED_TRACE(table.kind);
    SlowCall call;
    table.add(slowListener, &call);
    // The call has to run on another thread, since a remove from within a dispatch on the same
    // thread does not wait.
    std::thread deliverer([&] { table.dispatch(); });
    while (call.entered.load() == 0) std::this_thread::yield();
    EXPECT_TRUE(table.remove(slowListener, &call));
    // The call was still sleeping when remove began, so finding it finished here means that remove
    // waited for it.
    EXPECT_EQ(call.finished.load(), 1);
    deliverer.join();
    // A dispatch begun after the remove must leave the count of entered calls at 1.
    table.dispatch();
    EXPECT_EQ(call.entered.load(), 1);
  }
}

// Removed from inside another listener's call: not called for the rest of
// that dispatch, and the remove returns at once (no self-deadlock when the
// listener removes itself and others).
TEST(ListenerTablesTest, ListenerRemovedDuringADispatchIsNotCalledLaterInIt) {
  TextList list;
  TextMap map;
  for (const TableUnderTest& table : bothTableKinds(list, map)) {
    SCOPED_TRACE(table.kind);
    Recorder remover, later;
    table.add(removeOthers, &remover);
    // Added second, so it has not had its turn in the dispatch when the first listener removes it.
    // A dispatch that worked from an unchecked copy of the table would still call it.
    table.add(record, &later);
    gToRemove = {{removeOthers, &remover}, {record, &later}};
    gRemove = table.remove;
    table.dispatch();
    // Finds an empty table, so the remover's count stays at 1.
    table.dispatch();
    EXPECT_EQ(remover.calls.size(), 1u);
    EXPECT_TRUE(later.calls.empty());
  }
  // The function refers to the tables of this test, so it is cleared before they go out of scope.
  gRemove = nullptr;
}

// A host freeing its client data right after the remove while another thread
// keeps delivering (AddressSanitizer reports any call that comes too late).
TEST(ListenerTablesTest, ClientDataFreedAfterRemoveWhileDeliveriesRun) {
  TextList list;
  TextMap map;
  for (const TableUnderTest& table : bothTableKinds(list, map)) {
    SCOPED_TRACE(table.kind);
    std::atomic<bool> done{false};
    std::thread deliverer([&] {
      while (!done.load()) table.dispatch();
    });
    // Reads the vector object and writes into its separate buffer. Both are freed by the delete
    // below, so a late call touches released memory in either step. It captures nothing and so
    // converts to the plain function pointer the tables take.
    auto touch = [](const char*, void* clientData) { ++*static_cast<std::vector<int>*>(clientData)->data(); };
    for (int i = 0; i < 2000; ++i) {
      auto* data = new std::vector<int>(16, 0);
      table.add(touch, data);
      // Gives the deliverer a chance to start a call with the new data, so that some of the
      // removes meet a running one.
      std::this_thread::yield();
      EXPECT_TRUE(table.remove(touch, data));
      delete data;
    }
    done = true;
    deliverer.join();
  }
}

TEST(NodeListenerMapTest, KeysInOrderAndDroppedWithTheirLastEntry) {
  NodeListenerMap<NodeDataKey, void (*)(const char*, void*)> map;
  Recorder a;
  EXPECT_TRUE(map.add({"tracker", "image"}, {record, &a}));
  EXPECT_TRUE(map.add({"", "DebugImage"}, {record, &a}));
  EXPECT_TRUE(map.add({"tracker", "extrinsic"}, {record, &a}));
  // Sorted by node name and then by key: the empty node name comes before "tracker", and
  // "extrinsic" before "image". An empty node name is a valid part of a key.
  const std::vector<NodeDataKey> expected{{"", "DebugImage"}, {"tracker", "extrinsic"}, {"tracker", "image"}};
  EXPECT_EQ(map.keys(), expected);

  map.dispatch(NodeDataKey{"tracker", "image"}, "img");
  // Dispatching to a key without listeners does nothing, and the key count of 2 checked below
  // shows that it leaves no entry behind either.
  map.dispatch(NodeDataKey{"tracker", "nothing"}, "none");
  EXPECT_EQ(a.calls, std::vector<std::string>{"img"});

  // The function matches but the client data does not, so the entry stays.
  EXPECT_FALSE(map.remove({"tracker", "image"}, {record, nullptr}));
  EXPECT_TRUE(map.remove({"tracker", "image"}, {record, &a}));
  // That was the only entry of its key, so the key disappears with it and two of the three remain.
  EXPECT_EQ(map.keys().size(), 2u);
  EXPECT_FALSE(map.remove({"tracker", "image"}, {record, &a}));
}

TEST(CommandAnswerTest, ErrorObjectsFromExceptions) {
  // Pairs an exception with the error object it must become. Command and issue exceptions keep
  // their own code, while anything else gets 702, with the text of a standard exception as
  // message; a thrown int has no text, so its message is empty.
  struct Case {
    std::exception_ptr error;
    std::string expected;
    int32_t code;
  } cases[] = {
      {std::make_exception_ptr(CommandCanceled()),
       "{\"commandName\":\"c\",\"errorCode\":700,\"info\":\"\",\"message\":\"Command has been canceled\"}\n", 700},
      {std::make_exception_ptr(CommandNotSupported("a,b")),
       "{\"commandName\":\"c\",\"errorCode\":701,\"info\":\"a,b\",\"message\":\"\"}\n", 701},
      {std::make_exception_ptr(CommandException(406, "", "Tracker not allocated")),
       "{\"commandName\":\"c\",\"errorCode\":406,\"info\":\"\",\"message\":\"Tracker not allocated\"}\n", 406},
      {std::make_exception_ptr(IssueException(99, "bad type", "file.json")),
       "{\"commandName\":\"c\",\"errorCode\":99,\"info\":\"file.json\",\"message\":\"bad type\"}\n", 99},
      {std::make_exception_ptr(std::runtime_error("boom")),
       "{\"commandName\":\"c\",\"errorCode\":702,\"info\":\"\",\"message\":\"boom\"}\n", 702},
      {std::make_exception_ptr(42),
       "{\"commandName\":\"c\",\"errorCode\":702,\"info\":\"\",\"message\":\"\"}\n", 702},
  };
  for (const Case& c : cases) {
    const CommandError error = errorFromException(c.error, "c");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(writeFastJson(error.json), c.expected);
  }
  // The direct way to a cancellation error gives the same object as the exception does, so hosts
  // cannot tell a dropped command from one cancelled by an exception.
  EXPECT_EQ(writeFastJson(canceledError("x").json),
            "{\"commandName\":\"x\",\"errorCode\":700,\"info\":\"\",\"message\":\"Command has been canceled\"}\n");
  EXPECT_EQ(writeStyledJson(Json::Value()), "null\n");
  Json::Value performance;
  performance["processingTime"] = 0;
  // Styled text indents with a tab and puts a space on both sides of the colon, and hosts receive
  // it in exactly this form.
  EXPECT_EQ(writeStyledJson(performance), "{\n\t\"processingTime\" : 0\n}\n");
  // A null value becomes a null pointer here, not the text "null" that writeStyledJson gives;
  // callbacks rely on that to tell whether there is an answer.
  EXPECT_EQ(OptionalJsonText(Json::Value()).c_str(), nullptr);
}

namespace {
int gDelivered = 0;
void countAnswer(const char*, const char*, void*) { ++gDelivered; }
void throwingAnswer(const char*, const char*, void*) { throw std::runtime_error("host failed"); }
std::vector<uint32_t> gBlockSizes;
// Takes over the block as a host does: it frees it with delete[] and keeps just the size for
// comparison.
void takeBlock(const char*, const char*, const char* block, uint32_t size, void*) {
  gBlockSizes.push_back(size);
  delete[] block;
}
}  // namespace

TEST(CommandAnswerTest, AThrowingCallbackDoesNotCostTheBatch) {
  gDelivered = 0;
  AnswerList<CommandAnswer> list;
  list.push({countAnswer, nullptr, {}, {}});
  list.push({throwingAnswer, nullptr, {}, {}});
  list.push({countAnswer, nullptr, {}, {}});
  auto taken = list.takeAll();
  EXPECT_EQ(list.size(), 0u);
  // The exception reaches the caller only after the rest of the batch was called. The count of 2
  // includes the answer behind the throwing one, which would otherwise be lost, since takeAll has
  // already emptied the list.
  EXPECT_THROW(deliverAll(taken), std::runtime_error);
  EXPECT_EQ(gDelivered, 2);
}

TEST(CommandAnswerTest, BinaryBlocksPassToTheHostOrAreReleased) {
  // The sizes are kept in a global, so they are cleared in case the test runs more than once in
  // the process.
  gBlockSizes.clear();
  {
    AnswerList<BinaryCommandAnswer> list;
    list.push(BinaryCommandAnswer(takeBlock, nullptr, {}, {}, new char[4], 4));
    list.push(BinaryCommandAnswer(takeBlock, nullptr, {}, {}, new char[8], 8));
    auto taken = list.takeAll();
    deliverAll(taken);
    // An undelivered answer releases its block (checked by the leak sanitizer).
    list.push(BinaryCommandAnswer(takeBlock, nullptr, {}, {}, new char[16], 16));
  }
  // The 16-byte answer is destroyed with the list at the end of the block above, without a call,
  // so its size is missing here.
  EXPECT_EQ(gBlockSizes, (std::vector<uint32_t>{4, 8}));
}

namespace {
// Counts its own destruction through a counter that must outlive it. The other overrides are there
// because the interface requires them, and their return values play no part in the test.
struct CountingImage : ImageWrapperInterface {
  explicit CountingImage(int* destroyed) : destroyed_(destroyed) {}
  ~CountingImage() override { ++*destroyed_; }
  ImageWrapperInterface* clone() const override { return nullptr; }
  bool getAttribute(const char*, char*, uint32_t) const override { return false; }
  bool setAttribute(const char*, const char*) override { return false; }
  std::shared_ptr<DataBase> getDataBase() override { return nullptr; }
  std::shared_ptr<const DataBase> getDataBase() const override { return nullptr; }
  uint32_t getFormat() const override { return 3; }
  uint32_t getBytesPerPixel() const override { return 4; }
  uint32_t getWidth() const override { return 0; }
  uint32_t getHeight() const override { return 0; }
  bool copyToBuffer(void*, uint32_t) const override { return false; }
  bool copyFromBuffer(const void*, uint32_t, uint32_t) override { return false; }
  bool copyFromBufferWithFormat(const void*, uint32_t, uint32_t, uint32_t) override { return false; }
  int* destroyed_;
};
}  // namespace

TEST(EventSetTest, EveryPayloadIsFreedOnceWithItsEvent) {
  int destroyed = 0;
  {
    EventSet set;
    set.image = std::make_unique<Event<ImageWrapperInterface*>>(new CountingImage(&destroyed));
    set.nodeImages.emplace_back(NodeDataKey{"a", "k"}, new CountingImage(&destroyed));
    // If the vector grows, the first event is moved to new storage. The moved-from event must give
    // up its pointer, or the image would be freed there and again later.
    set.nodeImages.emplace_back(NodeDataKey{"b", "k"}, new CountingImage(&destroyed));  // may move the first
    // An event may carry no image; destroying it must cope with the null pointer.
    set.nodeImages.emplace_back(NodeDataKey{"c", "k"}, nullptr);
    set.trackingState = std::make_unique<Event<std::string>>("\"tracked\"\n");
    // Still zero after the insertions, so moving events did not free a payload early.
    EXPECT_EQ(destroyed, 0);
  }
  // One image from the set itself and two from the nodes make three; a second deletion of one of
  // them would raise the count.
  EXPECT_EQ(destroyed, 3);
}
