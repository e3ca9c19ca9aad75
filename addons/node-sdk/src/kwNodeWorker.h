// JavaScript class Worker: one SDK worker, threaded or synchronous as the
// module's flag was when it was made. JavaScript loads trackers, sends
// commands and pumps the worker through it; answers and frame events reach
// JavaScript only inside the pumping methods, on the JavaScript thread.
#pragma once

#include <nan.h>

#include <functional>
#include <memory>
#include <vector>

#include "kwNodeAnswerHandlers.h"
#include "kwNodeCallbackHandler.h"
#include "kwSDK.h"

namespace kwNode {

class Worker : public Nan::ObjectWrap {
 public:
  // Registers the class with its methods, then the module functions
  // setupTracking, setupTrackingSimple and setLogLevel.
  static void registerClass(v8::Local<v8::Object> target);
  // A new Worker through the class's constructor function.
  static v8::Local<v8::Object> newInstance();
  // The kind the next Worker gets (true: synchronous).
  static bool& synced();
  // Shuts every live Worker down (the environment's clean-up).
  static void shutdownAll(void*);

 private:
  Worker();
  ~Worker() override;

  // Removes the listeners, stops and deletes the SDK worker and releases the
  // pending answer handlers, without calling JavaScript. Idempotent.
  void shutdown();
  void unregisterAll();
  void stepIfSynchronous();
  void deliverLogs();
  // Delivers the answers made so far: the SDK's, then those of commands the
  // SDK refused to queue.
  void processAnswers();
  // Keeps the answer of a command text the SDK refused for the next pump.
  void refuse(const std::string& text, std::function<void(const char* error)> answer);
  void pushPlain(const std::string& name);
  void loadTracker(const std::string& command, v8::Local<v8::Function> callback);
  void pushParameter(const std::string& name, const std::string& parameter);
  void addListener(std::unique_ptr<CallbackHandler> handler);

  static Worker* self(const Nan::FunctionCallbackInfo<v8::Value>& info);
  static NAN_METHOD(New);
  static NAN_METHOD(getVersionString);
  static NAN_METHOD(getVersionTimestampString);
  static NAN_METHOD(getDeviceInfo);
  static NAN_METHOD(addCameraCalibrationDB);
  static NAN_METHOD(resetCameraCalibrationDB);
  static NAN_METHOD(createTracker);
  static NAN_METHOD(createTrackerFromString);
  static NAN_METHOD(synchronize);
  static NAN_METHOD(resetHard);
  static NAN_METHOD(resetSoft);
  static NAN_METHOD(setInitPose);
  static NAN_METHOD(writeInitData);
  static NAN_METHOD(setAttribute);
  static NAN_METHOD(getAttribute);
  static NAN_METHOD(sendCommand);
  static NAN_METHOD(registerExtrinsicCallback);
  static NAN_METHOD(registerNodeExtrinsicCallback);
  static NAN_METHOD(registerCameraTransformCallback);
  static NAN_METHOD(registerAnchorTransformCallback);
  static NAN_METHOD(registerIntrinsicCallback);
  static NAN_METHOD(registerNodeIntrinsicCallback);
  static NAN_METHOD(registerImageCallback);
  static NAN_METHOD(registerDebugImageCallback);
  static NAN_METHOD(registerNodeImageCallback);
  static NAN_METHOD(registerTrackingStateCallback);
  static NAN_METHOD(registerNodeTrackingStateCallback);
  static NAN_METHOD(registerLogCallback);
  static NAN_METHOD(unregisterCallbacks);
  static NAN_METHOD(pauseTracking);
  static NAN_METHOD(runTracking);
  static NAN_METHOD(runTrackingOnce);
  static NAN_METHOD(stop);
  static NAN_METHOD(sendBinaryCommand);
  static NAN_METHOD(getCameraPositionsFromGeometry);
  static NAN_METHOD(getCameraTransformsFromWorkspaceDefinition);
  static NAN_METHOD(setupTracking);
  static NAN_METHOD(setupTrackingSimple);
  static NAN_METHOD(setLogLevel);

  kwWorker* worker_ = nullptr;
  bool synchronous_ = false;
  std::vector<std::unique_ptr<CallbackHandler>> handlers_;
  PendingAnswers pending_;
  // Answers of refused commands, waiting for the next pumping call; their
  // handlers are in pending_.
  std::vector<std::function<void()>> refused_;
};

}  // namespace kwNode
