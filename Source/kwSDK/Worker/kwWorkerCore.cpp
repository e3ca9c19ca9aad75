#include "Worker/kwWorkerCore.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <utility>

#include "Base/KRVLog.h"
#include "PlatformUtils/KRVExitHook.h"
#include "PlatformUtils/KRVPlatformUtils.h"
#include "PlatformUtils/KRVTaskThread.h"
#include "Handles/kwHandleCasts.h"

namespace KRV {
namespace kwSDK {

namespace {

constexpr const char* kSource = "Source/kwSDK/kwWorker";
constexpr const char* kThreadName = "Korvelle Worker Thread";
using Clock = std::chrono::steady_clock;

OptionalJsonText errorText(const std::optional<CommandError>& error) {
  return error ? OptionalJsonText(error->json) : OptionalJsonText();
}

// The workers whose thread runs. At process exit their threads must end
// before the static objects they use (the application above all) are
// destroyed: the exit hook is renewed when a thread starts and in each
// thread's first turns (see ExitHook), so it runs before the destructors of
// the application and of the statics the threads made meanwhile. The
// registry itself is never destroyed, since the hook and workers freed late
// use it during static destruction.
struct RunningWorkers {
  std::mutex mutex;
  std::vector<WorkerCore*> workers;
};

RunningWorkers& runningWorkers() {
  static RunningWorkers* const registry = new RunningWorkers;
  return *registry;
}

void haltWorkersAtExit() {
  // A worker thread that logs must not wait for an exit() called inside a
  // log listener (a frame step cannot end then).
  Log::the().beginProcessExit();
  std::vector<WorkerCore*> workers;
  {
    std::lock_guard<std::mutex> lock(runningWorkers().mutex);
    workers = runningWorkers().workers;
  }
  for (WorkerCore* worker : workers) worker->haltThreadAtExit();
  // The halted workers' pipelines (and synchronous workers') may still run
  // background tasks, which use the same statics; no worker starts new ones.
  stopTaskThreadsAtExit();
}

constinit PlatformUtils::ExitHook exitHook(&haltWorkersAtExit);

void registerRunning(WorkerCore* worker) {
  exitHook.renew();
  RunningWorkers& registry = runningWorkers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.workers.push_back(worker);
}

void unregisterRunning(WorkerCore* worker) {
  RunningWorkers& registry = runningWorkers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::erase(registry.workers, worker);
}

// How long exit waits for a worker thread to end: a frame step may take
// seconds (an initialisation search, sanitizer builds); a thread blocked by a
// worker lock that another host thread holds would never end.
constexpr auto kExitJoinTimeout = std::chrono::seconds(60);

}  // namespace

WorkerCore::WorkerCore(bool synchronous) : synchronous_(synchronous) {}

WorkerCore::~WorkerCore() {
  // The derived worker has stopped already; this only makes sure no thread
  // outlives the members it uses.
  if (workerThread_) {
    unregisterRunning(this);
    started_.store(false);
    transferCancellation_.cancel();
    wakeWorkerThread();
    workerThread_->join();
  }
}

// --- Life cycle ----------------------------------------------------------------

void WorkerCore::start() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  if (stopping_ && stoppingThread_ == std::this_thread::get_id())
    throw std::logic_error("Worker::start: called from a callback of the worker's own stop");
  // A start stops first. The state mutex is free while a stop delivers its
  // answers, so another host may start or stop meanwhile: the new thread is
  // made only once no stop is in progress (an old thread that has not yet
  // seen the started flag cleared must not see it set again) and no other
  // start has won, so that one thread runs at the end.
  stopLocked(lock);
  while (stopping_ || started_.load()) {
    if (stopping_)
      stopDone_.wait(lock, [&] { return !stopping_; });
    else
      stopLocked(lock);
  }
  started_.store(true);
  if (!synchronous_) {
    try {
      std::promise<void> ended;
      threadEnded_ = ended.get_future().share();
      workerThread_ = std::make_unique<std::thread>([this, ended = std::move(ended)]() mutable {
        run();
        ended.set_value();
      });
      registerRunning(this);
    } catch (...) {
      // A worker whose thread could not start is not running.
      started_.store(false);
      throw;
    }
  }
}

void WorkerCore::stop() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  stopLocked(lock);
}

void WorkerCore::stopLocked(std::unique_lock<std::mutex>& lock) {
  if (stopping_) {
    // Called from a callback this stop delivers: the stop in progress does the work.
    if (stoppingThread_ == std::this_thread::get_id()) return;
    // Another host is stopping: wait for it and share its result.
    const std::uint64_t stopsBefore = stopsDone_;
    stopDone_.wait(lock, [&] { return stopsDone_ != stopsBefore; });
    if (lastStopFailure_) std::rethrow_exception(lastStopFailure_);
    return;
  }
  stopping_ = true;
  stoppingThread_ = std::this_thread::get_id();
  trackingRunning_.store(false);
  eventQueue_.setOpen(false);  // wakes every host waiting for events
  started_.store(false);
  wakeWorkerThread();
  std::unique_ptr<std::thread> thread = std::move(workerThread_);
  // A command or frame step waiting for a download would hold the join.
  if (thread) transferCancellation_.cancel();
  // Host callbacks run below: the state mutex is free meanwhile, so they may
  // ask isRunning, and a concurrent start or stop waits for this one.
  lock.unlock();

  std::exception_ptr failure;
  try {
    if (thread) {
      thread->join();
      unregisterRunning(this);
    }
    thread.reset();
    // No thread of this worker runs now; a new one may download again.
    transferCancellation_.reset();
    finishStop();
  } catch (...) {
    failure = std::current_exception();
  }

  lock.lock();
  stopping_ = false;
  stoppingThread_ = std::thread::id();
  lastStopFailure_ = failure;
  ++stopsDone_;
  stopDone_.notify_all();
  if (failure) std::rethrow_exception(failure);
}

void WorkerCore::haltThreadAtExit() noexcept {
  try {
    std::unique_lock<std::mutex> lock(stateMutex_);
    // A stop in progress has taken the thread and joins it itself.
    if (!workerThread_) return;
    trackingRunning_.store(false);
    started_.store(false);
    wakeWorkerThread();
    // exit() called on the worker thread itself (from a command or node): the
    // thread cannot be joined; it ends its loop when exit returns to it, which
    // it never does.
    if (workerThread_->get_id() == std::this_thread::get_id()) return;
    transferCancellation_.cancel();
    eventQueue_.setOpen(false);
    // The exiting thread holds the worker lock that a frame step waits for:
    // the process ends, so the lock is given up and the step can finish.
    if (hostLockOwner_.load() == std::this_thread::get_id()) unlock();
    if (threadEnded_.valid() && threadEnded_.wait_for(kExitJoinTimeout) == std::future_status::ready)
      workerThread_->join();
    else
      workerThread_->detach();
    workerThread_.reset();
    unregisterRunning(this);
  } catch (...) {
    // Nothing may leave an exit hook.
  }
}

void WorkerCore::finishStop() {
  // A throwing host callback must not leave the pipeline loaded or commands
  // unanswered: the first failure is rethrown once stop has done its work.
  std::exception_ptr firstFailure;
  auto keep = [&](auto&& step) {
    try {
      step();
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  };

  keep([&] { processCallbacks(); });
  keep([&] { processBinaryCallbacks(); });
  keep([&] { releasePipeline(); });

  // Every command still queued gets its cancellation answer, once.
  for (auto& record : jsonCommandQueue_.takeAll()) {
    if (record->callback == nullptr) continue;
    const OptionalJsonText error(canceledError(record->command->getName()).json);
    keep([&] { record->callback(error.c_str(), nullptr, record->clientData); });
  }
  for (auto& record : jsonAndBinaryCommandQueue_.takeAll()) {
    if (record->callback == nullptr) continue;
    const OptionalJsonText error(canceledError(record->command->getName()).json);
    keep([&] { record->callback(error.c_str(), nullptr, nullptr, 0, record->clientData); });
  }
  // Answers listed meanwhile (commands a concurrent push dropped) are
  // delivered rather than discarded, so each callback is called exactly once.
  keep([&] { processCallbacks(); });
  keep([&] { processBinaryCallbacks(); });
  eventQueue_.takeAll();

  if (firstFailure) std::rethrow_exception(firstFailure);
}

void WorkerCore::wakeWorkerThread() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakeRequested_ = true;
  }
  wakeCondition_.notify_all();
}

bool WorkerCore::hasQueuedCommands() const {
  return jsonCommandQueue_.size() != 0 || jsonAndBinaryCommandQueue_.size() != 0;
}

void WorkerCore::run() {
  PlatformUtils::setCurrentThreadName(kThreadName);
  const VFS::ScopedTransferCancellation cancellation(transferCancellation_);
  frameTimer_.restart(Clock::now());
  for (std::uint64_t turn = 1;; ++turn) {
    try {
      drainJsonCommands();
      drainJsonAndBinaryCommands();
      if (trackingRunning_.load()) frameStep();
    } catch (const std::exception& e) {
      KRV_LOG(LOG_ERROR, kSource, "An exception occurred: %s\n", e.what());
    } catch (...) {
      KRV_LOG(LOG_ERROR, kSource, "An exception of unknown type occurred\n");
    }
    exitHook.renewAtTurn(turn);

    const FrameTimer::Duration wait = frameTimer_.pace(Clock::now());
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      if (!trackingRunning_.load()) {
        // Paused: commands pushed meanwhile run at once; with none queued the
        // thread sleeps until a push or a stop, without spinning, whatever the
        // pacing says (a new rate arrives as a command, so a push wakes it).
        if (!hasQueuedCommands()) wakeCondition_.wait(lock, [&] { return wakeRequested_ || !started_.load(); });
        wakeRequested_ = false;
        lock.unlock();
        frameTimer_.restart(Clock::now());
      } else {
        // Tracking: sleep for the rest of the frame; only a stop cuts it short.
        if (wait > FrameTimer::Duration(0)) wakeCondition_.wait_for(lock, wait, [&] { return !started_.load(); });
        wakeRequested_ = false;
      }
    }
    if (!started_.load()) return;
  }
}

// --- Commands --------------------------------------------------------------------

void WorkerCore::enqueue(JsonCommandRecord record) {
  auto dropped = jsonCommandQueue_.push(std::make_unique<JsonCommandRecord>(std::move(record)), kCommandCapacity);
  for (auto& old : dropped) {
    if (old->callback == nullptr) continue;
    jsonAnswers_.push(
        CommandAnswer{old->callback, old->clientData, OptionalJsonText(canceledError(old->command->getName()).json), {}});
  }
  wakeWorkerThread();
}

void WorkerCore::enqueue(JsonAndBinaryCommandRecord record) {
  auto dropped =
      jsonAndBinaryCommandQueue_.push(std::make_unique<JsonAndBinaryCommandRecord>(std::move(record)), kCommandCapacity);
  for (auto& old : dropped) {
    if (old->callback == nullptr) continue;
    jsonAndBinaryAnswers_.push(BinaryCommandAnswer(old->callback, old->clientData,
                                                   OptionalJsonText(canceledError(old->command->getName()).json), {},
                                                   nullptr, 0));
  }
  wakeWorkerThread();
}

void WorkerCore::drainJsonCommands() {
  const std::size_t count = jsonCommandQueue_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!started_.load()) return;  // the rest stays queued for stop to cancel
    std::unique_ptr<JsonCommandRecord> record = jsonCommandQueue_.pop();
    if (!record) return;
    Json::Value answer;
    std::optional<CommandError> error;
    try {
      answer = executeJsonCommand(*record->command);
    } catch (...) {
      error = errorFromException(std::current_exception(), record->command->getName());
      answer = Json::Value();
    }
    if (error) {
      KRV_LOG(LOG_DEBUG, kSource, "Failed processing JsonCommand with error:\n%s",
              writeStyledJson(error->json).c_str());
    }
    if (record->callback != nullptr) {
      jsonAnswers_.push(
          CommandAnswer{record->callback, record->clientData, errorText(error), OptionalJsonText(answer)});
    }
  }
}

void WorkerCore::drainJsonAndBinaryCommands() {
  const std::size_t count = jsonAndBinaryCommandQueue_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!started_.load()) return;
    std::unique_ptr<JsonAndBinaryCommandRecord> record = jsonAndBinaryCommandQueue_.pop();
    if (!record) return;
    BinaryResult result;
    std::optional<CommandError> error;
    try {
      result = executeJsonAndBinaryCommand(*record->command);
    } catch (...) {
      error = errorFromException(std::current_exception(), record->command->getName());
    }
    if (error) {
      KRV_LOG(LOG_DEBUG, kSource, "Failed processing JsonAndBinaryCommand with error:\n%s",
              writeStyledJson(error->json).c_str());
    }
    if (record->callback == nullptr) {
      delete[] result.block;
      continue;
    }
    jsonAndBinaryAnswers_.push(BinaryCommandAnswer(record->callback, record->clientData, errorText(error),
                                                   error ? OptionalJsonText() : OptionalJsonText(result.json),
                                                   result.block, result.size));
  }
}

void WorkerCore::processCallbacks() {
  std::vector<CommandAnswer> answers = jsonAnswers_.takeAll();
  deliverAll(answers);
}

void WorkerCore::processBinaryCallbacks() {
  std::vector<BinaryCommandAnswer> answers = jsonAndBinaryAnswers_.takeAll();
  deliverAll(answers);
}

// --- Listeners ---------------------------------------------------------------------

bool WorkerCore::addCalibratedImageListener(kwCalibratedImageListener l, void* c, uint32_t format) {
  if (l == nullptr) return false;
  if (format != KW_IMAGE_FORMAT_DEPTH) {
    KRV_LOG(LOG_WARNING, kSource, "Worker::addCalibratedImageListener: Image format not supported.");
    return false;
  }
  return calibratedImageListeners_.add({l, c});
}

bool WorkerCore::removeCalibratedImageListener(kwCalibratedImageListener l, void* c, uint32_t format) {
  if (format != KW_IMAGE_FORMAT_DEPTH) {
    KRV_LOG(LOG_WARNING, kSource, "Worker::removeCalibratedImageListener: Image format not supported.");
    return false;
  }
  return calibratedImageListeners_.remove({l, c});
}

void WorkerCore::clearListeners() {
  imageListeners_.clear();
  extrinsicDataListeners_.clear();
  intrinsicDataListeners_.clear();
  calibratedImageListeners_.clear();
  trackingStateListeners_.clear();
  performanceInfoListeners_.clear();
  clearNodeListeners(true);
}

void WorkerCore::clearNodeListeners(bool waitForRunningCalls) {
  nodeImageListeners_.clear(waitForRunningCalls);
  nodeExtrinsicDataListeners_.clear(waitForRunningCalls);
  nodeSimilarityTransformListeners_.clear(waitForRunningCalls);
  nodeIntrinsicDataListeners_.clear(waitForRunningCalls);
  nodeTrackingStateListeners_.clear(waitForRunningCalls);
}

// --- Events ------------------------------------------------------------------------

void WorkerCore::setTrackingFlags(bool running) {
  trackingRunning_.store(running);
  eventQueue_.setOpen(running);
}

void WorkerCore::queueEvents(std::unique_ptr<EventSet> events) { eventQueue_.push(std::move(events), 1); }

void WorkerCore::dispatchEvents(const EventSet& events) {
  for (const auto& event : events.nodeExtrinsicData)
    nodeExtrinsicDataListeners_.dispatch(event.name, toC(event.data));
  for (const auto& event : events.nodeSimilarityTransforms)
    nodeSimilarityTransformListeners_.dispatch(event.name, toC(event.data));
  for (const auto& event : events.nodeIntrinsicData)
    nodeIntrinsicDataListeners_.dispatch(event.name, toC(event.data));
  for (const auto& event : events.nodeImages)
    nodeImageListeners_.dispatch(event.name, toC(event.data));
  for (const auto& event : events.nodeTrackingStates)
    nodeTrackingStateListeners_.dispatch(event.name, event.data.c_str());
  if (events.image) imageListeners_.dispatch(toC(events.image->data));
  if (events.extrinsicData)
    extrinsicDataListeners_.dispatch(toC(events.extrinsicData->data));
  if (events.intrinsicData)
    intrinsicDataListeners_.dispatch(toC(events.intrinsicData->data));
  if (events.calibratedImage)
    calibratedImageListeners_.dispatch(toC(events.calibratedImage->data));
  if (events.trackingState) trackingStateListeners_.dispatch(events.trackingState->data.c_str());
  if (events.performanceInfo) performanceInfoListeners_.dispatch(events.performanceInfo->data.c_str());
}

void WorkerCore::pollEvents() {
  std::unique_ptr<EventSet> events = eventQueue_.pop();
  if (events) dispatchEvents(*events);
}

bool WorkerCore::waitEvents(uint32_t timeoutMs) {
  if (synchronous_ || !trackingRunning_.load()) {
    pollEvents();
    return true;
  }
  std::unique_ptr<EventSet> events;
  const auto result = eventQueue_.waitPop(events, Clock::now() + std::chrono::milliseconds(timeoutMs));
  if (result == BlockingQueue<EventSet>::WaitResult::Timeout) {
    KRV_LOG(LOG_WARNING, kSource, "Worker::waitEvents: Timeout\n");
    return false;
  }
  if (events) dispatchEvents(*events);
  return true;
}

}  // namespace kwSDK
}  // namespace KRV
