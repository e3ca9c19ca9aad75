#pragma once

// KRV::kwSDK::Worker: the object behind every worker handle of the C interface.
//
// A host pushes JSON commands from any thread; they are parsed at once and
// queued (WorkerCore), then executed here: the worker's own commands, or the
// pipeline nodes' commands forwarded to the nodes of the process-wide
// application. While tracking runs, each frame step advances the
// application's pipeline by one step under the worker mutex and turns what the
// nodes hold into one event set of owning copies.
//
// The worker owns no pipeline: the loaded nodes belong to the one application
// object of the process, which every worker shares, so "createTracker", start
// and stop of any worker replace or clear the pipeline for all of them. Every
// use of the application and of its nodes (commands, frame steps, lookups,
// listener checks, the Sync operations, calibration and plug-in changes, the
// release at stop) holds the application's lock, so workers running on
// different threads never overlap there; host callbacks and listeners are
// never called with it held.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "Worker/kwWorkerCore.h"
#include "Handles/kwWrapperInterfaces.h"

namespace KRV {
class AbstractApplication;
class DataBase;
struct JsonCommandDescription;
class JsonAndBinaryDataCommandDescription;
class JsonAndBinaryData;
class PipelineInterface;

namespace kwSDK {

class Worker : public WorkerCore {
 public:
  explicit Worker(bool synchronous);
  /// Stops, then resets the camera calibration database to the built-in one.
  ~Worker() override;

  // --- Commands ------------------------------------------------------------
  /// Parse in the calling thread and queue; a parse failure throws.
  bool pushJsonCommand(const char* text, kwJsonCommandCallback callback, void* clientData);
  bool pushJsonAndBinaryCommand(const char* text, const void* block, uint32_t size,
                                kwJsonAndBinaryCommandCallback callback, void* clientData);
  Json::Value processJsonCommand(const JsonCommandDescription& command);
  JsonAndBinaryData processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command,
                                                const std::optional<std::string>& nodeName);

  // --- Application services ------------------------------------------------
  bool addCameraCalibrationDB(const char* uri);
  bool resetCameraCalibrationDB();
  std::string getDeviceInfo();
  bool loadPlugin(const char* pluginName);

  // --- Node listeners: checked once against the node's output --------------
  bool addNodeDataImageListener(const char* nodeName, const char* key, kwImageListener l, void* c);
  bool removeNodeDataImageListener(const char* nodeName, const char* key, kwImageListener l, void* c);
  bool addNodeDataExtrinsicDataListener(const char* nodeName, const char* key, kwExtrinsicDataListener l, void* c);
  bool removeNodeDataExtrinsicDataListener(const char* nodeName, const char* key, kwExtrinsicDataListener l, void* c);
  bool addNodeDataSimilarityTransformListener(const char* nodeName, const char* key, kwSimilarityTransformListener l,
                                              void* c);
  bool removeNodeDataSimilarityTransformListener(const char* nodeName, const char* key,
                                                 kwSimilarityTransformListener l, void* c);
  bool addNodeDataIntrinsicDataListener(const char* nodeName, const char* key, kwIntrinsicDataListener l, void* c);
  bool removeNodeDataIntrinsicDataListener(const char* nodeName, const char* key, kwIntrinsicDataListener l, void* c);
  bool addNodeTrackingStateListener(const char* nodeName, kwJsonListener l, void* c);
  bool removeNodeTrackingStateListener(const char* nodeName, kwJsonListener l, void* c);

  /// One frame step; false when no pipeline ran.
  bool runOnce();

  // --- Synchronous worker ----------------------------------------------------
  bool runOnceSync();
  bool processJsonCommandSync(const char* text, kwJsonCommandCallback callback, void* clientData);
  bool processJsonAndBinaryCommandSync(const char* text, const void* block, uint32_t size,
                                       kwJsonAndBinaryCommandCallback callback, void* clientData);
  ImageWrapperInterface* getImageSync();
  ImageWrapperInterface* getNodeImageSync(const char* nodeName, const char* key);
  ExtrinsicDataWrapperInterface* getNodeExtrinsicDataSync(const char* nodeName, const char* key);
  SimilarityTransformWrapperInterface* getNodeSimilarityTransformSync(const char* nodeName, const char* key);
  IntrinsicDataWrapperInterface* getNodeIntrinsicDataSync(const char* nodeName, const char* key);
  bool setNodeInputSync(DataBaseWrapperInterface* handle, const char* nodeName, const char* key);
  std::string getNodeTrackingStateJsonSync(const char* nodeName);

 protected:
  Json::Value executeJsonCommand(const CommandPayload& command) override;
  BinaryResult executeJsonAndBinaryCommand(const CommandPayload& command) override;
  bool frameStep() override { return runOnce(); }
  void releasePipeline() override;

 private:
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

  template <typename Handle, typename Map, typename Vector, typename MakeCopy>
  void createNodeOutputEvents(const Map& table, Vector& events, MakeCopy makeCopy);
  void createNodeTrackingStateEvents(EventSet& events);
  Json::Value composeTrackingState() const;

  int32_t deviceOrientation_ = 0;
  /// Set once runOnceSync has warned that queued commands wait for a start.
  bool warnedNotStarted_ = false;
  AbstractApplication* application_ = nullptr;
};

}  // namespace kwSDK
}  // namespace KRV
