#pragma once

// The bridge between the C interface and the delegate: the Worker object that
// owns the C worker and the state the command answers need, the log listener,
// and the answer functions that turn command answers into delegate calls.
// Diagnostics go to standard output and standard error, never through the
// SDK's logger (a line logged from a log listener would recurse).

#import "kwSDKObjC.h"

#include <cstdint>
#include <functional>
#include <string>

#include "kwSDK.h"

class Worker {
 public:
  /// Takes a new asynchronous worker from kwNew_Worker and retains the delegate.
  Worker(id delegate, kwSDK* owner);
  /// Deletes the worker (which stops it) and releases the delegate and the
  /// binary blocks still kept.
  virtual ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  /// Keeps the data of a JSON-and-binary command until its answer arrives:
  /// the C interface reads the block on the worker thread after the push.
  const void* keepBlock(NSData* data);
  /// The oldest kept block is answered.
  void releaseOldestBlock();
  /// After a stop no queued JSON-and-binary command is left to answer.
  void releaseAllBlocks();

  id delegate;
  kwSDK* owner;  // not retained: the owner owns this object
  bool hardReset = false;
  float initPoseMatrix[16] = {};
  bool hasInitPose = false;
  bool extrinsicInverted = true;
  std::string trackerType;
  std::string deviceType;
  kwWorker* workerHandle;
  float initPoseT[3] = {};
  float initPoseQ[4] = {0, 0, 0, 1};
  NSMutableArray* keptBlocks;
  /// Calls into the C worker in progress that may deliver to this bridge.
  int deliveries = 0;
  /// Set when the owner is released from inside a delivery: the owner's
  /// native parts (this object among them) are freed by it once the
  /// outermost delivery returns, since the C worker still delivers the rest
  /// of that delivery to this bridge.
  std::function<void()> teardown;
};

/// Marks a call into the C worker that may deliver answers and events to the
/// bridge; when the owner was released inside it, the outermost one runs the
/// bridge's teardown on the way out (the bridge is gone after that).
class DeliveryScope {
 public:
  explicit DeliveryScope(Worker* bridge) : bridge_(bridge) { ++bridge_->deliveries; }
  ~DeliveryScope() {
    if (--bridge_->deliveries == 0 && bridge_->teardown) {
      const std::function<void()> teardown = std::move(bridge_->teardown);
      teardown();
    }
  }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

 private:
  Worker* bridge_;
};

class LogListener {
 public:
  /// Retains the delegate and registers itself with kwAddLogListener.
  explicit LogListener(id delegate);
  /// Removes itself (once removed it is not called again), then releases the delegate.
  virtual ~LogListener();
  LogListener(const LogListener&) = delete;
  LogListener& operator=(const LogListener&) = delete;

  id delegate;
};

/// The log listener function; client data is a LogListener.
void handleLogLine(const char* text, void* clientData);

// Answer functions; client data is the Worker.
void handleCreateTrackerAnswer(const char* error, const char* answer, void* clientData);
void handlePauseAnswer(const char* error, const char* answer, void* clientData);
void handleRunAnswer(const char* error, const char* answer, void* clientData);
void handleSetInitPoseAnswer(const char* error, const char* answer, void* clientData);
void handleSetAttributeAnswer(const char* error, const char* answer, void* clientData);
void handleGetAttributeAnswer(const char* error, const char* answer, void* clientData);
void handleCalibrationAnswer(const char* error, const char* answer, void* clientData);
void handleDataFileAnswer(const char* error, const char* answer, void* clientData);
void handleModelPropertiesAnswer(const char* error, const char* answer, void* clientData);
void handleModelRemovedAnswer(const char* error, const char* answer, void* clientData);
void handleBinaryAnswer(const char* error, const char* answer, const char* block, uint32_t size,
                        void* clientData);
void handleRawModelAddedAnswer(const char* error, const char* answer, const char* block, uint32_t size,
                               void* clientData);
