#include "kwObjCBridge.h"

#include <iostream>

#include <json/writer.h>

#include "kwMatrix4.h"
#include "kwObjCBuilders.h"

namespace {

Worker* bridgeOf(void* clientData) { return static_cast<Worker*>(clientData); }

bool responds(id delegate, SEL selector) { return delegate != nil && [delegate respondsToSelector:selector]; }

NSString* textOrNil(const char* text) { return text ? [NSString stringWithUTF8String:text] : nil; }

}  // namespace

Worker::Worker(id delegate_, kwSDK* owner_)
    : delegate([delegate_ retain]), owner(owner_), workerHandle(kwNew_Worker()),
      keptBlocks([[NSMutableArray alloc] init]) {}

Worker::~Worker() {
  kwDelete_Worker(workerHandle);
  workerHandle = nullptr;
  [keptBlocks release];
  [delegate release];
}

const void* Worker::keepBlock(NSData* data) {
  NSData* copy = data ? [data copy] : [[NSData alloc] init];
  [keptBlocks addObject:copy];
  [copy release];
  return [copy bytes];
}

void Worker::releaseOldestBlock() {
  if ([keptBlocks count] > 0) {
    [keptBlocks removeObjectAtIndex:0];
  }
}

void Worker::releaseAllBlocks() { [keptBlocks removeAllObjects]; }

LogListener::LogListener(id delegate_) : delegate([delegate_ retain]) { kwAddLogListener(handleLogLine, this); }

LogListener::~LogListener() {
  kwRemoveLogListener(handleLogLine, this);
  [delegate release];
}

void handleLogLine(const char* text, void* clientData) {
  LogListener* listener = static_cast<LogListener*>(clientData);
  if (!responds(listener->delegate, @selector(onLog:))) {
    return;
  }
  // Log lines arrive on any thread, which may have no pool of its own.
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [listener->delegate onLog:textOrNil(text ? text : "")];
  [pool release];
}

void handleCreateTrackerAnswer(const char* error, const char* answer, void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  KWIssues* warnings = nil;
  Json::Value root;
  if (answer != nullptr && kwParseJsonText(answer, &root)) {
    bridge->trackerType = kwJsonString(root, "trackerType");
    bridge->deviceType = kwJsonString(root, "deviceType");
    warnings = kwBuildWarningsFromJson(root);
  }
  if (responds(bridge->delegate, @selector(onIssuesTriggered:andErrors:))) {
    KWIssues* errors = error ? kwBuildError(error) : nil;
    if (warnings != nil || errors != nil) {
      [bridge->delegate onIssuesTriggered:warnings andErrors:errors];
    }
    [errors release];
  }
  [warnings release];
  if (responds(bridge->delegate, @selector(onTrackerInitialized:))) {
    [bridge->delegate onTrackerInitialized:(error == nullptr ? YES : NO)];
  }
  [pool release];
}

void handlePauseAnswer(const char* error, const char*, void*) {
  if (error) {
    std::cerr << "Failed to pause tracking" << std::endl;
  }
}

void handleRunAnswer(const char* error, const char*, void*) {
  if (error) {
    std::cerr << "Failed to run tracking" << std::endl;
  }
}

void handleSetInitPoseAnswer(const char* error, const char*, void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  if (error) {
    std::cerr << "Failed to set initial pose" << std::endl;
    return;
  }
  float matrix[16];
  kwMatrix4::hostMatrixFromPose(bridge->initPoseT, bridge->initPoseQ, matrix);
  if (bridge->extrinsicInverted) {
    float inverse[16];
    kwMatrix4::invert(matrix, inverse);
    std::copy(inverse, inverse + 16, matrix);
  }
  if (responds(bridge->delegate, @selector(onInitPoseMatrix:))) {
    [bridge->delegate onInitPoseMatrix:matrix];
  }
  if (responds(bridge->delegate, @selector(onInitPose:andQ:))) {
    float t[3] = {matrix[12], matrix[13], matrix[14]};
    float q[4];
    kwMatrix4::quaternionFromMatrix(matrix, q);
    [bridge->delegate onInitPose:t andQ:q];
  }
}

void handleSetAttributeAnswer(const char* error, const char*, void*) {
  if (error) {
    std::cout << "Error setting attribute:" << error << std::endl;
  }
}

void handleGetAttributeAnswer(const char* error, const char* answer, void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  if (error) {
    std::cout << "Error getting attribute:" << error << std::endl;
  }
  if (answer == nullptr || !responds(bridge->delegate, @selector(onGetAttribute:withValue:))) {
    return;
  }
  Json::Value root;
  if (!kwParseJsonText(answer, &root)) {
    return;
  }
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [bridge->delegate onGetAttribute:textOrNil(kwJsonString(root, "param").c_str())
                         withValue:textOrNil(kwJsonString(root, "value").c_str())];
  [pool release];
}

void handleCalibrationAnswer(const char* error, const char* answer, void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  if (error) {
    std::cout << "Calibration error:" << error << std::endl;
    return;
  }
  if (answer == nullptr) {
    std::cerr << "Failed to calibAnswer since no reesult" << std::endl;
    return;
  }
  std::cout << "Calibration Done:" << answer << std::endl;
  Json::Value root;
  if (!kwParseJsonText(answer, &root)) {
    std::cout << "Something went badly wrong in the calibration!" << std::endl;
    return;
  }
  if (root.isObject() && root["calibration"].isObject() &&
      responds(bridge->delegate, @selector(onCalibrationResults:))) {
    // One line ending in a line feed, as jsoncpp's fast writer gives it.
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    const std::string text = Json::writeString(writer, root["calibration"]) + "\n";
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [bridge->delegate onCalibrationResults:textOrNil(text.c_str())];
    [pool release];
  }
}

void handleDataFileAnswer(const char* error, const char* answer, void*) {
  if (error) {
    std::cout << "Error:" << error << std::endl;
  } else if (answer) {
    std::cout << "Calib data written->" << "Data:" << answer << std::endl;
  }
  std::cout << std::endl;
}

void handleModelPropertiesAnswer(const char*, const char* answer, void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  if (answer == nullptr || !responds(bridge->delegate, @selector(onModelProperties:))) {
    return;
  }
  NSMutableArray* properties = kwBuildModelProperties(answer);
  if (properties != nil) {
    [bridge->delegate onModelProperties:properties];
    [properties release];
  }
}

void handleModelRemovedAnswer(const char* error, const char* answer, void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  if (!responds(bridge->delegate, @selector(onModelRemoved:withError:))) {
    return;
  }
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  if (error) {
    [bridge->delegate onModelRemoved:nil withError:textOrNil(error)];
  }
  if (answer) {
    [bridge->delegate onModelRemoved:textOrNil(answer) withError:nil];
  }
  [pool release];
}

void handleBinaryAnswer(const char* error, const char* answer, const char* block, uint32_t size,
                        void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  bridge->releaseOldestBlock();
  if (error) {
    std::cout << "Error from binary answer: " << error << std::endl;
  } else if (answer) {
    std::cout << "Some binary answer:" << answer << "->" << size << std::endl;
  }
  // The block is not passed on; it belongs to this call.
  kwReleaseBinaryBuffer(const_cast<char*>(block));
}

void handleRawModelAddedAnswer(const char* error, const char* answer, const char* block, uint32_t,
                               void* clientData) {
  Worker* bridge = bridgeOf(clientData);
  bridge->releaseOldestBlock();
  kwReleaseBinaryBuffer(const_cast<char*>(block));
  if (!responds(bridge->delegate, @selector(onRawModelAdded:withError:))) {
    return;
  }
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  if (error) {
    [bridge->delegate onRawModelAdded:nil withError:textOrNil(error)];
  } else if (answer) {
    Json::Value root;
    if (!kwParseJsonText(answer, &root)) {
      [bridge->delegate onRawModelAdded:nil withError:@"internalError"];
    } else if (root.isObject() && root["addedModels"].isArray()) {
      // jsoncpp's default stream writer: one member per line, tab indentation.
      const std::string models = Json::writeString(Json::StreamWriterBuilder(), root["addedModels"]);
      [bridge->delegate onRawModelAdded:textOrNil(models.c_str()) withError:nil];
    }
  }
  [pool release];
}
