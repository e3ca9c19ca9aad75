// The kwSDK class: one tracker on one asynchronous worker of the C interface,
// reporting to the delegate through the bridge objects.

#import "kwSDKObjC.h"

#include <iostream>
#include <sstream>
#include <string>

#include <json/writer.h>

#include "kwMatrix4.h"
#include "kwObjCBridge.h"
#include "kwObjCBuilders.h"
#include "kwObjCClassAnswers.h"
#include "kwObjCFrameEvents.h"
#include "kwSDK.h"

namespace {

const char* const kDefaultInitDataUri = "local-storage-dir:/Korvelle/initData.binz";

// Commands are written as JSON values, so that host strings cannot change a
// command's structure; ordinary names give the familiar compact text.
std::string writeCommand(const Json::Value& command) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, command);
}

std::string utf8(NSString* text) {
  const char* bytes = text ? [text UTF8String] : nullptr;
  return bytes ? std::string(bytes) : std::string();
}

Json::Value namedCommand(const char* name) {
  Json::Value command(Json::objectValue);
  command["name"] = name;
  return command;
}

Json::Value commandWithParam(const char* name, const Json::Value& param) {
  Json::Value command = namedCommand(name);
  command["param"] = param;
  return command;
}

Json::Value uriParam(NSString* uri) {
  Json::Value param(Json::objectValue);
  param["uri"] = uri ? utf8(uri) : std::string(kDefaultInitDataUri);
  return param;
}

// The quarter-turn counter-rotation of the display rotation (its transpose).
void counterRotation(const float rotation[16], float out[16]) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      out[column * 4 + row] = rotation[row * 4 + column];
    }
  }
}

}  // namespace

@implementation kwSDK

- (bool)push:(const Json::Value&)command handler:(kwJsonCommandCallback)handler {
  return kwWorker_PushJsonCommand(worker->workerHandle, writeCommand(command).c_str(), handler, worker);
}

- (bool)pushText:(const std::string&)command handler:(kwJsonCommandCallback)handler {
  return kwWorker_PushJsonCommand(worker->workerHandle, command.c_str(), handler, worker);
}

- (bool)pushNamedCommand:(const char*)name handler:(kwJsonCommandCallback)handler {
  return [self push:namedCommand(name) handler:handler];
}

- (bool)pushBinary:(const std::string&)command
              data:(NSData*)data
           handler:(kwJsonAndBinaryCommandCallback)handler {
  // The block must stay valid until the worker has answered: keep a copy.
  const void* block = worker->keepBlock(data);
  const uint32_t size = static_cast<uint32_t>(data ? [data length] : 0);
  if (!kwWorker_PushJsonAndBinaryCommand(worker->workerHandle, command.c_str(), size ? block : nullptr, size,
                                         handler, worker)) {
    // Not queued, so never answered.
    [worker->keptBlocks removeLastObject];
    return false;
  }
  return true;
}

- (void)pushSetTargetFPS:(uint32_t)fps {
  Json::Value param(Json::objectValue);
  param["targetFPS"] = fps;
  [self push:commandWithParam("setTargetFPS", param) handler:nullptr];
}

- (id)initTrackerWithURI:(NSString*)uri andDelegate:(id)delegate {
  return [self initTrackerWithURI:uri andDelegate:delegate withOptions:nil];
}

- (id)initTrackerWithURI:(NSString*)uri andDelegate:(id)delegate withOptions:(NSDictionary*)options {
  self = [super init];
  if (self == nil) {
    return nil;
  }
  _delegate = [delegate retain];
  uint32_t targetFPS = 60;
  id fpsOption = options ? [options valueForKey:@"targetFPS"] : nil;
  if ([fpsOption isKindOfClass:[NSNumber class]] || [fpsOption isKindOfClass:[NSString class]]) {
    targetFPS = static_cast<uint32_t>([fpsOption unsignedIntValue]);
  }
  Worker* bridge = new Worker(_delegate, self);
  NSLog(@"korvelleSDK: The use of the Objective C interface is deprecated. It will be removed in the next major "
        @"release.");
  if (char* info = kwWorker_GetDeviceInfo(bridge->workerHandle)) {
    std::cout << "New Device infos:" << info << "\n";
    kwReleaseBinaryBuffer(info);
  }
  worker = bridge;
  logListener = new LogListener(_delegate);
  frameEventHandler = new FrameEventHandler(_delegate, self, worker);
  kwWorker_Start(worker->workerHandle);
  [self pushSetTargetFPS:targetFPS];
  id database = options ? [options valueForKey:@"cameraDatabaseURI"] : nil;
  if ([database isKindOfClass:[NSString class]]) {
    kwWorker_AddCameraCalibrationDB(worker->workerHandle, [database UTF8String]);
  }
  worker->hasInitPose = false;
  Json::Value param(Json::objectValue);
  param["uri"] = utf8(uri);
  [self push:commandWithParam("createTracker", param) handler:handleCreateTrackerAnswer];
  _paused = YES;
  frameEventHandler->deviceOrientation = 0;
  frameEventHandler->viewWidth = 640;
  frameEventHandler->viewHeight = 480;
  frameEventHandler->getVideoRotation();
  return self;
}

// Stops the worker and frees the native parts of a kwSDK object.
static void releaseNativeParts(Worker* worker, FrameEventHandler* frameEventHandler, LogListener* logListener,
                               id delegate) {
  if (worker) {
    kwWorker_Stop(worker->workerHandle);
    worker->releaseAllBlocks();
  }
  delete frameEventHandler;
  delete worker;
  delete logListener;
  [delegate release];
}

- (void)dealloc {
  NSLog(@"*****> Shutting down KorvelleSDK dealloc");
  if (worker && worker->deliveries > 0) {
    // Released by the delegate inside one of its callbacks: the delivery in
    // progress still calls into the bridge, so the native parts are freed
    // when it returns.
    Worker* bridge = worker;
    FrameEventHandler* events = frameEventHandler;
    LogListener* listener = logListener;
    id delegate = _delegate;
    // Captured by copy with [=]: a list starting "[bridge," reads to the
    // Objective-C++ parser as a message send first.
    bridge->teardown = [=] {
      releaseNativeParts(bridge, events, listener, delegate);
    };
  } else {
    releaseNativeParts(worker, frameEventHandler, logListener, _delegate);
  }
  frameEventHandler = nullptr;
  worker = nullptr;
  logListener = nullptr;
  _delegate = nil;
  [super dealloc];
}

// The pumping methods keep the bridge in locals: the delegate may release
// this object inside a callback, after which only the bridge is left.
- (void)process {
  Worker* bridge = worker;
  DeliveryScope delivery(bridge);
  kwWorker_ProcessCallbacks(bridge->workerHandle);
  if (!bridge->teardown) {
    kwWorker_PollEvents(bridge->workerHandle);
  }
}

- (void)step {
  if (!_paused) {
    return;
  }
  [self pushNamedCommand:"runTrackingOnce" handler:gotRunOnceHandler];
  Worker* bridge = worker;
  DeliveryScope delivery(bridge);
  kwWorker_ProcessCallbacks(bridge->workerHandle);
  if (!bridge->teardown) {
    kwWorker_WaitEvents(bridge->workerHandle, 1000);
  }
}

- (void)resetSoft {
  worker->hardReset = false;
  [self pushNamedCommand:"resetSoft" handler:gotResetHandler];
  [self pushNamedCommand:"getInitPose" handler:gotInitPoseHandler];
}

- (void)resetHard {
  worker->hardReset = true;
  [self pushNamedCommand:"resetHard" handler:gotResetHandler];
  [self pushNamedCommand:"getInitPose" handler:gotInitPoseHandler];
}

- (void)getInitPose {
  [self pushNamedCommand:"getInitPose" handler:gotInitPoseHandler];
}

- (BOOL)isPaused {
  return _paused;
}

- (void)pause:(BOOL)paused {
  _paused = paused;
  if (paused) {
    [self pushNamedCommand:"pauseTracking" handler:handlePauseAnswer];
  } else {
    [self pushNamedCommand:"runTracking" handler:handleRunAnswer];
  }
}

- (void)run {
  _paused = NO;
  [self pushNamedCommand:"runTracking" handler:handleRunAnswer];
}

- (void)start {
  _paused = NO;
  Worker* bridge = worker;
  DeliveryScope delivery(bridge);
  kwWorker_Start(bridge->workerHandle);
  bridge->releaseAllBlocks();
}

- (void)stop {
  _paused = YES;
  Worker* bridge = worker;
  DeliveryScope delivery(bridge);
  kwWorker_Stop(bridge->workerHandle);
  bridge->releaseAllBlocks();
}

- (void)windowResized:(NSSize)size {
  frameEventHandler->deviceOrientation = 0;
  frameEventHandler->viewWidth = static_cast<int32_t>(static_cast<uint32_t>(size.width));
  frameEventHandler->viewHeight = static_cast<int32_t>(static_cast<uint32_t>(size.height));
  frameEventHandler->getVideoRotation();
}

- (void)setFPS:(uint32_t)fps {
  [self pushSetTargetFPS:fps];
}

- (void)setLogLevel:(int32_t)level {
  kwSetLogLevel(level);
}

- (void)setNearPlane:(float)nearPlane andFarPlane:(float)farPlane {
  frameEventHandler->nearPlane = nearPlane;
  frameEventHandler->farPlane = farPlane;
}

- (void)configureExtrinsicCameraInverted:(BOOL)inverted {
  worker->extrinsicInverted = inverted;
}

- (BOOL)getLastExtrinsic:(float*)matrix {
  float result[16];
  bool valid = false;
  if (matrix == nullptr || !frameEventHandler->lastExtrinsic(result, &valid)) {
    return NO;
  }
  std::copy(result, result + 16, matrix);
  return valid ? YES : NO;
}

- (void)setInitPose:(float*)t andQ:(float*)q {
  std::copy(t, t + 3, worker->initPoseT);
  std::copy(q, q + 4, worker->initPoseQ);
  Json::Value param(Json::objectValue);
  Json::Value& tArray = param["t"] = Json::Value(Json::arrayValue);
  Json::Value& rArray = param["r"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < 3; ++i) {
    tArray.append(static_cast<double>(t[i]));
  }
  for (int i = 0; i < 4; ++i) {
    rArray.append(static_cast<double>(q[i]));
  }
  [self push:commandWithParam("setInitPose", param) handler:handleSetInitPoseAnswer];
}

- (void)setInitPoseFromMatrix:(float*)matrix {
  float counter[16];
  counterRotation(frameEventHandler->displayRotation, counter);
  float pose[16];
  kwMatrix4::multiply(matrix, counter, pose);
  if (worker->extrinsicInverted) {
    float inverse[16];
    kwMatrix4::invert(pose, inverse);
    std::copy(inverse, inverse + 16, pose);
  }
  // Q = diag(1, -1, -1, 1) * P: the y and z rows negated.
  for (int column = 0; column < 4; ++column) {
    pose[column * 4 + 1] = -pose[column * 4 + 1];
    pose[column * 4 + 2] = -pose[column * 4 + 2];
  }
  float t[3] = {pose[12], pose[13], pose[14]};
  float q[4];
  kwMatrix4::quaternionFromMatrix(pose, q);
  [self setInitPose:t andQ:q];
}

- (BOOL)enableDebugImage {
  return kwWorker_AddDebugImageListener(worker->workerHandle, handleDebugImage, frameEventHandler) ? YES : NO;
}

- (BOOL)disableDebugImage {
  // The tracker node's (first node's) output "DebugImage".
  return kwWorker_RemoveDebugImageListener(worker->workerHandle, handleDebugImage, frameEventHandler) ? YES : NO;
}

- (void)setAttribute:(const std::string&)name value:(const std::string&)value {
  Json::Value param(Json::objectValue);
  param["att"] = name;
  param["val"] = value;
  [self push:commandWithParam("setAttribute", param) handler:handleSetAttributeAnswer];
}

- (void)setAttributeCommand:(NSString*)name withFloatValue:(float)value {
  std::ostringstream text;
  text << value;
  [self setAttribute:utf8(name) value:text.str()];
}

- (void)setAttributeCommand:(NSString*)name withStringValue:(NSString*)value {
  [self setAttribute:utf8(name) value:utf8(value)];
}

- (void)getAttributeRequest:(NSString*)name {
  Json::Value param(Json::objectValue);
  param["att"] = utf8(name);
  [self push:commandWithParam("getAttribute", param) handler:handleGetAttributeAnswer];
}

- (void)setCalibrationCommand:(NSString*)command {
  [self push:namedCommand(utf8(command).c_str()) handler:handleCalibrationAnswer];
}

- (void)writeCalibrationDB:(NSString*)uri {
  Json::Value command = namedCommand("write");
  command["uri"] = utf8(uri);
  [self push:command handler:handleCalibrationAnswer];
}

- (NSString*)getTrackerType {
  return [NSString stringWithUTF8String:worker->trackerType.c_str()];
}

- (NSString*)getDeviceType {
  return [NSString stringWithUTF8String:worker->deviceType.c_str()];
}

- (void)writeInitData:(NSString*)uri {
  [self push:commandWithParam("writeInitData", uriParam(uri)) handler:handleDataFileAnswer];
}

- (void)readInitData:(NSString*)uri {
  [self push:commandWithParam("readInitData", uriParam(uri)) handler:handleDataFileAnswer];
}

- (void)writeLineModelData:(NSString*)uri {
  [self push:commandWithParam("writeLineModelData", uriParam(uri)) handler:handleDataFileAnswer];
}

- (void)readLineModelData:(NSString*)uri {
  [self push:commandWithParam("readLineModelData", uriParam(uri)) handler:handleDataFileAnswer];
}

- (void)resetInitData {
  [self push:commandWithParam("resetInitData", Json::Value("nothing")) handler:handleDataFileAnswer];
}

- (void)setModel:(NSString*)model property:(NSString*)property state:(BOOL)state {
  Json::Value param(Json::objectValue);
  param["name"] = utf8(model);
  param[utf8(property)] = state ? true : false;
  [self push:commandWithParam("setModelProperties", param) handler:nullptr];
}

- (void)requestModelProperties {
  [self pushNamedCommand:"getModelProperties" handler:handleModelPropertiesAnswer];
}

- (void)requestModelData:(NSString*)model withOptions:(NSString*)options {
  (void)options;  // the command carries the model name only
  Json::Value param(Json::objectValue);
  param["modelName"] = utf8(model);
  [self pushBinary:writeCommand(commandWithParam("getModelData", param)) data:nil handler:handleBinaryAnswer];
}

- (void)removeModel:(NSString*)model {
  Json::Value param(Json::objectValue);
  param["modelName"] = utf8(model);
  [self push:commandWithParam("removeModel", param) handler:handleModelRemovedAnswer];
}

- (BOOL)addRawModelWithStruct:(NSString*)description andData:(NSData*)data {
  Json::Value models;
  const std::string text = utf8(description);
  if (!kwParseJsonText(text.c_str(), &models)) {
    return NO;
  }
  Json::Value command = namedCommand("addModelData");
  command["models"] = models;
  [self pushBinary:writeCommand(command) data:data handler:handleRawModelAddedAnswer];
  return YES;
}

- (void)pushJsonAndBinaryCommand:(NSString*)command andData:(NSData*)data {
  [self pushBinary:utf8(command) data:data handler:handleBinaryAnswer];
}

- (void)pushJsonCommand:(NSString*)command {
  [self pushText:utf8(command) handler:handleModelPropertiesAnswer];
}

@end
