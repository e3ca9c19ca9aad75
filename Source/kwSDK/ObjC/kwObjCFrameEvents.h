#pragma once

// Delivery of the worker's frame events to the delegate: camera and debug
// images as raw byte buffers, poses as model-view matrices, intrinsics as
// numbers and a projection matrix for the host's view, and tracking states as
// value objects. Listener functions run on the host's pumping thread.

#import "kwSDKObjC.h"

#include <cstdint>
#include <mutex>

#include "kwSDK.h"

class Worker;

class FrameEventHandler {
 public:
  /// Retains the delegate and registers the image, extrinsic, intrinsic and
  /// tracking-state listeners on the bridge's worker, in this order.
  FrameEventHandler(id delegate, kwSDK* owner, Worker* bridge);
  /// Removes the listeners (intrinsic, extrinsic, debug image, image, tracking
  /// state), then releases the data objects and the delegate. Runs before the
  /// bridge's worker is deleted.
  virtual ~FrameEventHandler();
  FrameEventHandler(const FrameEventHandler&) = delete;
  FrameEventHandler& operator=(const FrameEventHandler&) = delete;

  /// renderRotation and displayRotation from deviceOrientation.
  void getVideoRotation();
  /// The last pose (see -getLastExtrinsic:); false before the first pose event.
  bool lastExtrinsic(float out[16], bool* valid);

  id delegate;
  float displayRotation[16];
  float nearPlane = 0.1f;
  float farPlane = 1000.0f;
  uint32_t renderRotation = 0;
  bool rotationComputed = false;
  int32_t deviceOrientation = 1;
  int32_t viewWidth = 480;
  int32_t viewHeight = 640;
  uint32_t lastImageWidth = 0;
  uint32_t lastImageHeight = 0;
  Worker* bridge;  // not owned
  NSMutableData* rawImageData = nil;
  NSMutableData* rawDebugImageData = nil;
  std::recursive_mutex poseMutex;
  bool hasExtrinsic = false;
  bool extrinsicValid = false;
  float modelViewMatrix[16];
  float projectionMatrix[16];
};

void handleImage(kwImageWrapper* image, void* clientData);
void handleDebugImage(kwImageWrapper* image, void* clientData);
void handleExtrinsicData(kwExtrinsicDataWrapper* extrinsic, void* clientData);
void handleIntrinsicData(kwIntrinsicDataWrapper* intrinsic, void* clientData);
void handleTrackingState(const char* json, void* clientData);
