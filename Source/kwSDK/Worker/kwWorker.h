#pragma once

// KRV::kwSDK::Worker: the object behind every worker handle of the C interface.
//
// A host pushes JSON commands from any thread; they are parsed at once, queued,
// and executed by the worker's own thread (asynchronous worker) or inside
// runOnceSync (synchronous worker). Answers are rendered to text where the
// command ran and wait in answer lists until the host pumps them with
// processCallbacks, in its own thread. While tracking runs, each turn of the
// worker thread advances the process-wide application's pipeline by one step
// (runOnce) and queues the frame's events, which the host delivers to its
// listeners with pollEvents or waitEvents, again in its own thread.
//
// The worker owns no pipeline: the loaded nodes belong to the one application
// object of the process, which every worker shares.
//
// Locks: the worker mutex (plain) is held around each pipeline step, the
// calibration database operations, plug-in loading and between lock() and
// unlock(). Each queue, answer list and listener table has its own mutex; the
// worker never holds two of them at once and never holds one while a host
// callback or listener runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "kwBlockingQueue.h"
#include "kwCommandAnswers.h"
#include "kwEvents.h"
#include "kwFrameTimer.h"
#include "kwListenerTables.h"
#include "kwSDK.h"
#include "kwWrapperInterfaces.h"

namespace KRV {
class AbstractApplication;
class DataBase;
class JsonCommandDescription;
class JsonAndBinaryDataCommandDescription;
class JsonAndBinaryData;
class PipelineInterface;

namespace kwSDK {

/// A queued JSON command. The node name is present only when the text
/// addressed a node ({"nodeName": ..., "content": ...}).
struct JsonCommandRecord;
struct JsonAndBinaryCommandRecord;

class Worker {
 public:
  explicit Worker(bool synchronous);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  virtual ~Worker();

  // --- Life cycle --------------------------------------------------------
  /// Stops first (clearing the loaded pipeline), then starts; an asynchronous
  /// worker gets its thread. Tracking stays paused.
  void start();
  /// Pauses, wakes waiting hosts, joins the thread, delivers the answers made,
  /// suspends and clears the pipeline and cancels the commands still queued.
  /// Not from the worker thread and not while holding lock().
  void stop();
  bool isRunning() const { return started_.load(); }
  bool isSynchronous() const { return synchronous_; }
  void lock() { workerMutex_.lock(); }
  void unlock() { workerMutex_.unlock(); }

  // --- Commands ------------------------------------------------------------
  /// Parses in the calling thread and queues; throws on a parse failure.
  bool pushJsonCommand(const char* text, kwJsonCommandCallback callback, void* clientData);
  bool pushJsonAndBinaryCommand(const char* text, const void* block, uint32_t size,
                                kwJsonAndBinaryCommandCallback callback, void* clientData);
  /// Calls the callbacks of the answers listed so far, in the calling thread.
  void processCallbacks();
  void processBinaryCallbacks();
  /// Executes one JSON command (the worker's own commands or the nodes').
  Json::Value processJsonCommand(const JsonCommandDescription& command, const std::optional<std::string>& nodeName);
  /// Executes one JSON-and-binary command at the nodes.
  JsonAndBinaryData processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command,
                                                const std::optional<std::string>& nodeName);

  // --- Application services ----------------------------------------------
  bool addCameraCalibrationDB(const char* uri);
  bool resetCameraCalibrationDB();
  std::string getDeviceInfo();
  bool loadPlugin(const char* pluginName);

  // --- Listeners -------------------------------------------------------------
  bool addImageListener(kwImageListener listener, void* clientData);
  bool removeImageListener(kwImageListener listener, void* clientData);
  bool addExtrinsicDataListener(kwExtrinsicDataListener listener, void* clientData);
  bool removeExtrinsicDataListener(kwExtrinsicDataListener listener, void* clientData);
  bool addIntrinsicDataListener(kwIntrinsicDataListener listener, void* clientData);
  bool removeIntrinsicDataListener(kwIntrinsicDataListener listener, void* clientData);
  bool addCalibratedImageListener(kwCalibratedImageListener listener, void* clientData, uint32_t format);
  bool removeCalibratedImageListener(kwCalibratedImageListener listener, void* clientData, uint32_t format);
  bool addTrackingStateListener(kwJsonListener listener, void* clientData);
  bool removeTrackingStateListener(kwJsonListener listener, void* clientData);
  bool addPerformanceInfoListener(kwJsonListener listener, void* clientData);
  bool removePerformanceInfoListener(kwJsonListener listener, void* clientData);
  /// Node listeners check once that the node has the output with data of the
  /// listener's kind; they throw when it has not.
  bool addNodeDataImageListener(const char* nodeName, const char* key, kwImageListener listener, void* clientData);
  bool removeNodeDataImageListener(const char* nodeName, const char* key, kwImageListener listener,
                                   void* clientData);
  bool addNodeDataExtrinsicDataListener(const char* nodeName, const char* key, kwExtrinsicDataListener listener,
                                        void* clientData);
  bool removeNodeDataExtrinsicDataListener(const char* nodeName, const char* key, kwExtrinsicDataListener listener,
                                           void* clientData);
  bool addNodeDataSimilarityTransformListener(const char* nodeName, const char* key,
                                              kwSimilarityTransformListener listener, void* clientData);
  bool removeNodeDataSimilarityTransformListener(const char* nodeName, const char* key,
                                                 kwSimilarityTransformListener listener, void* clientData);
  bool addNodeDataIntrinsicDataListener(const char* nodeName, const char* key, kwIntrinsicDataListener listener,
                                        void* clientData);
  bool removeNodeDataIntrinsicDataListener(const char* nodeName, const char* key, kwIntrinsicDataListener listener,
                                           void* clientData);
  bool addNodeTrackingStateListener(const char* nodeName, kwJsonListener listener, void* clientData);
  bool removeNodeTrackingStateListener(const char* nodeName, kwJsonListener listener, void* clientData);
  void clearListeners();
  void clearNodeListeners();

  // --- Events ----------------------------------------------------------------
  /// Delivers the queued event set, if any.
  void pollEvents();
  /// Waits up to `timeoutMs` for a set and delivers it; false only on time-out.
  bool waitEvents(uint32_t timeoutMs);
  void dispatchEvents(const EventSet& events);

  /// One frame step: the pipeline step under the worker mutex, then the
  /// frame's events. False when no pipeline ran.
  bool runOnce();

  // --- Synchronous worker ----------------------------------------------------
  bool runOnceSync();
  bool processJsonCommandSync(const char* text, kwJsonCommandCallback callback, void* clientData);
  bool processJsonAndBinaryCommandSync(const char* text, const void* block, uint32_t size,
                                       kwJsonAndBinaryCommandCallback callback, void* clientData);
  /// A new handle sharing the first node's image; null when there is none.
  ImageWrapperInterface* getImageSync();
  ImageWrapperInterface* getNodeImageSync(const char* nodeName, const char* key);
  ExtrinsicDataWrapperInterface* getNodeExtrinsicDataSync(const char* nodeName, const char* key);
  SimilarityTransformWrapperInterface* getNodeSimilarityTransformSync(const char* nodeName, const char* key);
  IntrinsicDataWrapperInterface* getNodeIntrinsicDataSync(const char* nodeName, const char* key);
  bool setNodeInputSync(DataBaseWrapperInterface* handle, const char* nodeName, const char* key);
  std::string getNodeTrackingStateJsonSync(const char* nodeName);

  /// Frames run by runOnce so far (successful pipeline steps); for tests and benchmarks.
  uint64_t getFrameCount() const { return frameCount_.load(); }

 private:
  void run();
  void drainJsonCommands();
  void drainJsonAndBinaryCommands();
  void answerDropped(std::vector<std::unique_ptr<JsonCommandRecord>> dropped);
  void answerDropped(std::vector<std::unique_ptr<JsonAndBinaryCommandRecord>> dropped);
  void wakeWorkerThread();
  bool hasQueuedCommands() const;

  // Worker commands.
  Json::Value runWorkerCommand(const JsonCommandDescription& command);
  Json::Value forwardToNodes(const JsonCommandDescription& command, const std::vector<PipelineInterface*>& nodes);
  Json::Value getAttributeCommand(const Json::Value& param, const std::vector<PipelineInterface*>& nodes);
  Json::Value setAttributeCommand(const Json::Value& param, const std::vector<PipelineInterface*>& nodes);
  Json::Value createTrackerCommand(const std::string& location, const std::string& configuration);
  void setTrackingRunning(bool running);

  std::vector<PipelineInterface*> selectNodes(const std::string& nodeName) const;
  std::shared_ptr<DataBase> getNodeOutputSync(const char* nodeName, const char* key);
  template <typename T>
  std::shared_ptr<T> getNodeOutputSyncAs(const char* nodeName, const char* key);
  template <typename T>
  void checkNodeOutput(const std::string& nodeName, const std::string& key);

  // Frame step parts.
  template <typename Handle, typename Map, typename Vector, typename MakeCopy>
  void createNodeOutputEvents(const Map& table, Vector& events, MakeCopy makeCopy);
  void createNodeTrackingStateEvents(EventSet& events);
  Json::Value composeTrackingState() const;

  // Members, in construction order.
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

  NodeListenerMap<NodeDataKey, kwImageListener> nodeImageListeners_;
  NodeListenerMap<NodeDataKey, kwExtrinsicDataListener> nodeExtrinsicDataListeners_;
  NodeListenerMap<NodeDataKey, kwSimilarityTransformListener> nodeSimilarityTransformListeners_;
  NodeListenerMap<NodeDataKey, kwIntrinsicDataListener> nodeIntrinsicDataListeners_;
  NodeListenerMap<std::string, kwJsonListener> nodeTrackingStateListeners_;

  /// Capacity 1; its open flag is the events-enabled flag.
  BlockingQueue<EventSet> eventQueue_;

  std::mutex workerMutex_;
  std::atomic<bool> started_{false};
  std::atomic<bool> trackingRunning_{false};
  std::unique_ptr<std::thread> workerThread_;
  FrameTimer frameTimer_;
  const bool synchronous_;
  int32_t deviceOrientation_ = 0;
  AbstractApplication* application_ = nullptr;

  // Wakes the worker thread out of its sleep: a push, stop or a new frame rate.
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  bool wakeRequested_ = false;

  std::atomic<uint64_t> frameCount_{0};
};

}  // namespace kwSDK
}  // namespace KRV
