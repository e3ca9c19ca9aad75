#pragma once

// The machinery of a command worker, apart from what its commands and frames
// do: the two command queues and answer lists, the listener tables, the event
// queue, the worker mutex, the run flags, the worker thread with its frame
// pacing, and stop with the cancellation of queued commands.
//
// Worker (kwWorker.h) derives from it and supplies the three things that touch
// the pipeline: executing one command, one frame step, and what a stop does to
// the loaded pipeline. Commands are queued already parsed, as opaque payloads
// the derived class made.
//
// Guarantees: every queued command's callback is called exactly once — with
// its result from processCallbacks, with error 700 when the full queue drops
// it (listed as an answer, delivered by the next processCallbacks), or with
// error 700 from stop. Callbacks and listeners run only in the thread that
// pumps them, with no lock of the worker held; once a listener's remove
// returns, it is not running and is not called again (kwListenerTables.h).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "Worker/kwBlockingQueue.h"
#include "Worker/kwCommandAnswers.h"
#include "Worker/kwEvents.h"
#include "Worker/kwFrameTimer.h"
#include "Worker/kwListenerTables.h"
#include "VFS/VFSTransferCancellation.h"
#include "kwSDK.h"

namespace KRV {
namespace kwSDK {

/// A parsed command as the derived worker made it.
class CommandPayload {
 public:
  virtual ~CommandPayload() = default;
  /// The command's name, for its error object.
  virtual const std::string& getName() const = 0;
};

struct JsonCommandRecord {
  std::unique_ptr<CommandPayload> command;
  kwJsonCommandCallback callback = nullptr;
  void* clientData = nullptr;
};

struct JsonAndBinaryCommandRecord {
  std::unique_ptr<CommandPayload> command;
  kwJsonAndBinaryCommandCallback callback = nullptr;
  void* clientData = nullptr;
};

/// The answer of a JSON-and-binary command; the block (array new) passes to
/// whoever receives the result.
struct BinaryResult {
  Json::Value json;
  char* block = nullptr;
  uint32_t size = 0;
};

class WorkerCore {
 public:
  static constexpr std::size_t kCommandCapacity = 1000;

  explicit WorkerCore(bool synchronous);
  WorkerCore(const WorkerCore&) = delete;
  WorkerCore& operator=(const WorkerCore&) = delete;
  /// The derived destructor must call stop() while its parts still exist.
  virtual ~WorkerCore();

  // --- Life cycle ------------------------------------------------------------
  /// Stops first, then starts; an asynchronous worker gets its thread. A
  /// thread that cannot be created leaves the worker not running. Start and
  /// stop may be called from any host thread at once: they are serialised,
  /// and the worker ends in the state of the last one.
  void start();
  /// Pauses, wakes waiting hosts, cancels the network transfers of the worker
  /// thread (a stalled download ends at once), joins the thread, delivers the answers made,
  /// lets the derived worker release the pipeline, then answers every command
  /// still queued with error 700. A stop that finds another one in progress
  /// waits for it and returns (or throws) its result. Not from the worker
  /// thread nor while holding lock().
  void stop();
  /// Called at process exit for every worker whose thread runs: ends and
  /// joins the thread without calling the host (the process is going away),
  /// so that the static objects the thread uses are not destroyed under it.
  /// The worker lock, when the exiting thread holds it, is given up first; a
  /// thread that does not end within a minute (another host thread holds the
  /// lock) is left running, detached.
  void haltThreadAtExit() noexcept;
  bool isRunning() const { return started_.load(); }
  bool isSynchronous() const { return synchronous_; }
  bool isTrackingRunning() const { return trackingRunning_.load(); }
  void lock() {
    workerMutex_.lock();
    hostLockOwner_.store(std::this_thread::get_id());
  }
  void unlock() {
    hostLockOwner_.store(std::thread::id());
    workerMutex_.unlock();
  }

  // --- Commands ---------------------------------------------------------------
  /// Queues a parsed command (at most kCommandCapacity; a dropped one is
  /// answered with error 700) and wakes the worker thread.
  void enqueue(JsonCommandRecord record);
  void enqueue(JsonAndBinaryCommandRecord record);
  /// Execute the commands queued when the drain began (at most that many).
  void drainJsonCommands();
  void drainJsonAndBinaryCommands();
  void processCallbacks();
  void processBinaryCallbacks();
  /// True while a command of either queue waits to be executed.
  bool hasQueuedCommands() const;

  // --- Plain listeners --------------------------------------------------------
  bool addImageListener(kwImageListener l, void* c) { return imageListeners_.add({l, c}); }
  bool removeImageListener(kwImageListener l, void* c) { return imageListeners_.remove({l, c}); }
  bool addExtrinsicDataListener(kwExtrinsicDataListener l, void* c) { return extrinsicDataListeners_.add({l, c}); }
  bool removeExtrinsicDataListener(kwExtrinsicDataListener l, void* c) {
    return extrinsicDataListeners_.remove({l, c});
  }
  bool addIntrinsicDataListener(kwIntrinsicDataListener l, void* c) { return intrinsicDataListeners_.add({l, c}); }
  bool removeIntrinsicDataListener(kwIntrinsicDataListener l, void* c) {
    return intrinsicDataListeners_.remove({l, c});
  }
  bool addCalibratedImageListener(kwCalibratedImageListener l, void* c, uint32_t format);
  bool removeCalibratedImageListener(kwCalibratedImageListener l, void* c, uint32_t format);
  bool addTrackingStateListener(kwJsonListener l, void* c) { return trackingStateListeners_.add({l, c}); }
  bool removeTrackingStateListener(kwJsonListener l, void* c) { return trackingStateListeners_.remove({l, c}); }
  bool addPerformanceInfoListener(kwJsonListener l, void* c) { return performanceInfoListeners_.add({l, c}); }
  bool removePerformanceInfoListener(kwJsonListener l, void* c) { return performanceInfoListeners_.remove({l, c}); }
  /// Removes every listener, with the contract of a remove (kwListenerTables.h).
  void clearListeners();
  /// Removes the node listeners. Without waiting, calls still running on a
  /// host thread may finish afterwards (the worker thread dropping them for a
  /// new pipeline under the application lock must not wait for a listener
  /// that may itself wait for that lock).
  void clearNodeListeners(bool waitForRunningCalls);

  // --- Events -----------------------------------------------------------------
  /// Queues a frame's events, replacing an undelivered set; wakes one waiting host.
  void queueEvents(std::unique_ptr<EventSet> events);
  void pollEvents();
  /// Returns at once (true) on a synchronous or paused worker; otherwise waits
  /// until a set arrives, tracking pauses or the worker stops (true), or the
  /// time-out passes (false, WARNING).
  bool waitEvents(uint32_t timeoutMs);
  void dispatchEvents(const EventSet& events);

  /// Sets or clears the tracking-running and events-enabled flags; clearing
  /// wakes every waiting host.
  void setTrackingFlags(bool running);
  FrameTimer& frameTimer() { return frameTimer_; }
  std::mutex& workerMutex() { return workerMutex_; }

 protected:
  virtual Json::Value executeJsonCommand(const CommandPayload& command) = 0;
  virtual BinaryResult executeJsonAndBinaryCommand(const CommandPayload& command) = 0;
  /// One frame step; its result is ignored by the thread loop.
  virtual bool frameStep() = 0;
  /// Part of stop, after the answers made were delivered: release the pipeline.
  virtual void releasePipeline() = 0;

  NodeListenerMap<NodeDataKey, kwImageListener> nodeImageListeners_;
  NodeListenerMap<NodeDataKey, kwExtrinsicDataListener> nodeExtrinsicDataListeners_;
  NodeListenerMap<NodeDataKey, kwSimilarityTransformListener> nodeSimilarityTransformListeners_;
  NodeListenerMap<NodeDataKey, kwIntrinsicDataListener> nodeIntrinsicDataListeners_;
  NodeListenerMap<std::string, kwJsonListener> nodeTrackingStateListeners_;

 private:
  void run();
  /// The part of stop after the thread has ended: answers and pipeline.
  void finishStop();
  /// Stop with the state mutex held by `lock`; frees it while it works.
  void stopLocked(std::unique_lock<std::mutex>& lock);
  void wakeWorkerThread();

  BlockingQueue<JsonCommandRecord> jsonCommandQueue_;
  BlockingQueue<JsonAndBinaryCommandRecord> jsonAndBinaryCommandQueue_;
  AnswerList<CommandAnswer> jsonAnswers_;
  AnswerList<BinaryCommandAnswer> jsonAndBinaryAnswers_;

  ListenerList<kwImageListener> imageListeners_;
  ListenerList<kwExtrinsicDataListener> extrinsicDataListeners_;
  ListenerList<kwIntrinsicDataListener> intrinsicDataListeners_;
  ListenerList<kwCalibratedImageListener> calibratedImageListeners_;
  ListenerList<kwJsonListener> trackingStateListeners_;
  ListenerList<kwJsonListener> performanceInfoListeners_;

  /// Capacity 1; its open flag is the events-enabled flag.
  BlockingQueue<EventSet> eventQueue_;

  std::mutex workerMutex_;
  /// The host thread holding workerMutex_ through lock(), if any.
  std::atomic<std::thread::id> hostLockOwner_{};
  std::atomic<bool> started_{false};
  std::atomic<bool> trackingRunning_{false};
  std::unique_ptr<std::thread> workerThread_;
  /// Ready once the current worker thread has left its loop.
  std::shared_future<void> threadEnded_;
  /// Registered by the worker thread for itself; set while stop joins it.
  VFS::TransferCancellation transferCancellation_;

  // Start and stop: the state mutex guards the thread object and the stop in
  // progress; a second stop waits on stopDone_ for the running one to finish.
  std::mutex stateMutex_;
  std::condition_variable stopDone_;
  bool stopping_ = false;
  std::thread::id stoppingThread_;
  std::uint64_t stopsDone_ = 0;
  std::exception_ptr lastStopFailure_;
  FrameTimer frameTimer_;
  const bool synchronous_;

  // Wakes the worker thread out of its sleep: a push or a stop.
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  bool wakeRequested_ = false;
};

}  // namespace kwSDK
}  // namespace KRV
