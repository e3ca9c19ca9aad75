#include "kwObjCFrameEvents.h"

#include <cmath>
#include <iostream>

#include "kwMatrix4.h"
#include "kwObjCBridge.h"
#include "kwObjCBuilders.h"

namespace {

FrameEventHandler* handlerOf(void* clientData) { return static_cast<FrameEventHandler*>(clientData); }

bool responds(id delegate, SEL selector) { return delegate != nil && [delegate respondsToSelector:selector]; }

// Frames of 4 GiB or more cannot be copied through the C interface's 32-bit size.
constexpr uint64_t kMaxFrameBytes = UINT32_MAX;

// The data object to copy n bytes into: the one the delegate gives, else the
// kept one, created when there is none. A delegate's object shorter than n
// bytes is grown to n, so that the copy never writes past its end; a longer
// one is left as the delegate made it. The binding's own object is made
// exactly n bytes long. The object is kept in *slot.
NSMutableData* keepBuffer(NSMutableData** slot, NSMutableData* given, bool delegateGives, uint32_t n) {
  if (delegateGives && given != *slot) {
    [given retain];
    [*slot release];
    *slot = given;
  }
  const bool delegates = delegateGives && given != nil;
  if (*slot == nil) {
    *slot = [[NSMutableData alloc] initWithLength:n];
  } else if (delegates ? [*slot length] < n : [*slot length] != n) {
    [*slot setLength:n];
  }
  return *slot;
}

// The raw delivery of a camera image (debug false) or a debug image.
void deliverRaw(FrameEventHandler* handler, kwImageWrapper* image, bool debug, uint32_t w, uint32_t h, uint32_t b,
                uint32_t n) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  id delegate = handler->delegate;
  NSMutableData* data = nil;
  if (debug) {
    const bool gives = responds(delegate, @selector(onGetDebugImageBufferWithWidth:andHeight:andBytesPerPixel:));
    NSMutableData* given = gives ? [delegate onGetDebugImageBufferWithWidth:w andHeight:h andBytesPerPixel:b] : nil;
    data = keepBuffer(&handler->rawDebugImageData, given, gives, n);
  } else {
    const bool gives = responds(delegate, @selector(onGetImageBufferWithWidth:andHeight:andBytesPerPixel:));
    NSMutableData* given = gives ? [delegate onGetImageBufferWithWidth:w andHeight:h andBytesPerPixel:b] : nil;
    data = keepBuffer(&handler->rawImageData, given, gives, n);
  }
  if (!kwImageWrapper_CopyToBuffer(image, [data mutableBytes], n)) {
    std::cerr << (debug ? "Could not get DebugImage data" : "Could not get image data") << std::endl;
  }
  if (debug && responds(delegate, @selector(onRawDebugImageBuffer:withWidth:andHeight:andBytesPerPixel:))) {
    [delegate onRawDebugImageBuffer:data withWidth:w andHeight:h andBytesPerPixel:b];
  } else if (!debug && responds(delegate, @selector(onRawImageBuffer:withWidth:andHeight:andBytesPerPixel:))) {
    [delegate onRawImageBuffer:data withWidth:w andHeight:h andBytesPerPixel:b];
  }
  [pool release];
}

// The byte count of an image, 0 when it is empty or too large to copy.
uint32_t byteCount(uint32_t w, uint32_t h, uint32_t b, const char* tooLarge) {
  const uint64_t n = static_cast<uint64_t>(w) * h * b;
  if (n > kMaxFrameBytes) {
    std::cerr << tooLarge << std::endl;
    return 0;
  }
  return static_cast<uint32_t>(n);
}

}  // namespace

FrameEventHandler::FrameEventHandler(id delegate_, kwSDK*, Worker* bridge_)
    : delegate([delegate_ retain]), bridge(bridge_) {
  // The identity until the first image or resize computes the rotation.
  kwMatrix4::identity(displayRotation);
  kwMatrix4::identity(modelViewMatrix);
  kwMatrix4::identity(projectionMatrix);
  kwWorker* worker = bridge->workerHandle;
  kwWorker_AddImageListener(worker, handleImage, this);
  kwWorker_AddExtrinsicDataListener(worker, handleExtrinsicData, this);
  kwWorker_AddIntrinsicDataListener(worker, handleIntrinsicData, this);
  kwWorker_AddTrackingStateListener(worker, handleTrackingState, this);
}

FrameEventHandler::~FrameEventHandler() {
  kwWorker* worker = bridge->workerHandle;
  kwWorker_RemoveIntrinsicDataListener(worker, handleIntrinsicData, this);
  kwWorker_RemoveExtrinsicDataListener(worker, handleExtrinsicData, this);
  // Also when it was never added: the removal then only reports that.
  kwWorker_RemoveDebugImageListener(worker, handleDebugImage, this);
  kwWorker_RemoveImageListener(worker, handleImage, this);
  kwWorker_RemoveTrackingStateListener(worker, handleTrackingState, this);
  [rawImageData release];
  [rawDebugImageData release];
  [delegate release];
}

void FrameEventHandler::getVideoRotation() {
  float angle = 0.0f;
  switch (deviceOrientation) {
    case 0:
      renderRotation = 0;
      angle = 0.0f;
      break;
    case 1:
      renderRotation = 2;
      angle = 1.57076f;
      break;
    case 2:
      renderRotation = 1;
      angle = 3.14152f;
      break;
    case 3:
      renderRotation = 3;
      angle = -1.57076f;
      break;
    default:
      std::cout << "kwSDK: getVideoRotation received invalid orientation value of '" << deviceOrientation
                << "'. Using KW_RENDER_ROTATION_CCW_0.\n";
      renderRotation = 0;
      angle = 0.0f;
      break;
  }
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  for (float& element : displayRotation) {
    element = 0.0f;
  }
  displayRotation[0] = c;
  displayRotation[1] = s;
  displayRotation[4] = -s;
  displayRotation[5] = c;
  displayRotation[10] = 1.0f;
  displayRotation[15] = 1.0f;
}

bool FrameEventHandler::lastExtrinsic(float out[16], bool* valid) {
  float pose[16];
  {
    std::lock_guard<std::recursive_mutex> lock(poseMutex);
    if (!hasExtrinsic) {
      return false;
    }
    std::copy(modelViewMatrix, modelViewMatrix + 16, pose);
    *valid = extrinsicValid;
  }
  if (bridge->extrinsicInverted) {
    float inverse[16];
    kwMatrix4::invert(pose, inverse);
    std::copy(inverse, inverse + 16, pose);
  }
  kwMatrix4::multiply(pose, displayRotation, out);
  return true;
}

void handleImage(kwImageWrapper* image, void* clientData) {
  FrameEventHandler* handler = handlerOf(clientData);
  const uint32_t w = kwImageWrapper_GetWidth(image);
  const uint32_t h = kwImageWrapper_GetHeight(image);
  if (!handler->rotationComputed) {
    handler->rotationComputed = true;
    handler->getVideoRotation();
  }
  const uint32_t b = kwImageWrapper_GetBytesPerPixel(image);
  const uint32_t n = byteCount(w, h, b, "Could not get image data");
  if (n == 0) {
    return;
  }
  deliverRaw(handler, image, false, w, h, b, n);
}

void handleDebugImage(kwImageWrapper* image, void* clientData) {
  FrameEventHandler* handler = handlerOf(clientData);
  const uint32_t w = kwImageWrapper_GetWidth(image);
  const uint32_t h = kwImageWrapper_GetHeight(image);
  handler->lastImageWidth = w;
  handler->lastImageHeight = h;
  if (!handler->rotationComputed) {
    handler->rotationComputed = true;
    handler->getVideoRotation();
  }
  const uint32_t b = kwImageWrapper_GetBytesPerPixel(image);
  const uint32_t n = byteCount(w, h, b, "Could not get DebugImage data");
  if (n == 0) {
    return;
  }
  deliverRaw(handler, image, true, w, h, b, n);
}

void handleExtrinsicData(kwExtrinsicDataWrapper* extrinsic, void* clientData) {
  FrameEventHandler* handler = handlerOf(clientData);
  const bool valid = kwExtrinsicDataWrapper_GetValid(extrinsic);
  float pose[16];
  {
    std::lock_guard<std::recursive_mutex> lock(handler->poseMutex);
    handler->extrinsicValid = valid;
    handler->hasExtrinsic = true;
    if (!kwExtrinsicDataWrapper_GetModelViewMatrix(extrinsic, handler->modelViewMatrix, 16)) {
      std::cerr << "Failed to get model-view matrix" << std::endl;
    }
    std::copy(handler->modelViewMatrix, handler->modelViewMatrix + 16, pose);
  }
  if (!responds(handler->delegate, @selector(onExtrinsicData:isValid:))) {
    return;
  }
  if (handler->bridge->extrinsicInverted) {
    float inverse[16];
    kwMatrix4::invert(pose, inverse);
    std::copy(inverse, inverse + 16, pose);
  }
  float matrix[16];
  kwMatrix4::multiply(pose, handler->displayRotation, matrix);
  [handler->delegate onExtrinsicData:matrix isValid:(valid ? YES : NO)];
}

void handleIntrinsicData(kwIntrinsicDataWrapper* intrinsic, void* clientData) {
  FrameEventHandler* handler = handlerOf(clientData);
  id delegate = handler->delegate;
  if (intrinsic != nullptr && responds(delegate, @selector(onIntrinsicDataWithWidth:height:cx:cy:fx:fy:))) {
    [delegate onIntrinsicDataWithWidth:static_cast<float>(kwIntrinsicDataWrapper_GetWidth(intrinsic))
                                height:static_cast<float>(kwIntrinsicDataWrapper_GetHeight(intrinsic))
                                    cx:static_cast<float>(kwIntrinsicDataWrapper_GetCxNorm(intrinsic))
                                    cy:static_cast<float>(kwIntrinsicDataWrapper_GetCyNorm(intrinsic))
                                    fx:static_cast<float>(kwIntrinsicDataWrapper_GetFxNorm(intrinsic))
                                    fy:static_cast<float>(kwIntrinsicDataWrapper_GetFyNorm(intrinsic))];
  }
  if (!kwIntrinsicDataWrapper_GetProjectionMatrix(
          intrinsic, handler->nearPlane, handler->farPlane, static_cast<uint32_t>(handler->viewWidth),
          static_cast<uint32_t>(handler->viewHeight), handler->renderRotation, 0, handler->projectionMatrix, 16)) {
    std::cerr << "Could not get model-view matrix" << std::endl;
    return;
  }
  if (responds(delegate, @selector(onIntrinsicData:))) {
    [delegate onIntrinsicData:handler->projectionMatrix];
  }
}

void handleTrackingState(const char* json, void* clientData) {
  FrameEventHandler* handler = handlerOf(clientData);
  if (json == nullptr || !responds(handler->delegate, @selector(onTrackingInformation:))) {
    return;
  }
  kwTrackingState* state = nil;
  if (!kwBuildTrackingState(json, &state)) {
    return;
  }
  [handler->delegate onTrackingInformation:state];
  [state release];
}
