#include "kwObjCClassAnswers.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "kwMatrix4.h"
#include "kwObjCBridge.h"
#include "kwObjCBuilders.h"

namespace {

// Reads element i of an array as a float; members that are not numbers count as 0.
float floatAt(NSArray* array, NSUInteger i) {
  id value = [array objectAtIndex:i];
  return ([value isKindOfClass:[NSNumber class]] || [value isKindOfClass:[NSString class]]) ? [value floatValue]
                                                                                             : 0.0f;
}

}  // namespace

void gotRunOnceHandler(const char* error, const char*, void* clientData) {
  Worker* bridge = static_cast<Worker*>(clientData);
  if (error) {
    std::cerr << "Failed to run tracking" << error << std::endl;
    return;
  }
  if (bridge->delegate != nil && [bridge->delegate respondsToSelector:@selector(onSteppedFrame)]) {
    [bridge->delegate onSteppedFrame];
  }
}

void gotResetHandler(const char*, const char*, void* clientData) {
  Worker* bridge = static_cast<Worker*>(clientData);
  if (bridge->delegate != nil && [bridge->delegate respondsToSelector:@selector(onResetTracking:)]) {
    [bridge->delegate onResetTracking:(bridge->hardReset ? YES : NO)];
  }
}

void gotInitPoseHandler(const char* error, const char* answer, void* clientData) {
  Worker* bridge = static_cast<Worker*>(clientData);
  if (answer == nullptr) {
    if (error) {
      std::cout << "Error getting init pose:" << error << std::endl;
    }
    return;
  }
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  id root = kwParseJSONObject(answer, strlen(answer));
  if (root == nil) {
    std::cout << "gotInitPoseHandler::INTERNAL ERROR: No valid JSON:" << answer << std::endl;
    [pool release];
    return;
  }
  id tValue = [root isKindOfClass:[NSDictionary class]] ? [root objectForKey:@"t"] : nil;
  id rValue = [root isKindOfClass:[NSDictionary class]] ? [root objectForKey:@"r"] : nil;
  if (![tValue isKindOfClass:[NSArray class]] || ![rValue isKindOfClass:[NSArray class]] || [tValue count] < 3 ||
      [rValue count] < 4) {
    [pool release];
    return;
  }
  const float t[3] = {floatAt(tValue, 0), floatAt(tValue, 1), floatAt(tValue, 2)};
  const float r[4] = {floatAt(rValue, 0), floatAt(rValue, 1), floatAt(rValue, 2), floatAt(rValue, 3)};
  [pool release];

  float matrix[16];
  kwMatrix4::hostMatrixFromPose(t, r, matrix);
  if (bridge->extrinsicInverted) {
    float inverse[16];
    kwMatrix4::invert(matrix, inverse);
    std::copy(inverse, inverse + 16, matrix);
  }
  if (!bridge->hasInitPose) {
    std::copy(matrix, matrix + 16, bridge->initPoseMatrix);
    bridge->hasInitPose = true;
  }
  id delegate = bridge->delegate;
  if (delegate != nil && [delegate respondsToSelector:@selector(onInitPoseMatrix:)]) {
    [delegate onInitPoseMatrix:matrix];
  }
  if (delegate != nil && [delegate respondsToSelector:@selector(onInitPose:andQ:)]) {
    float translation[3] = {matrix[12], matrix[13], matrix[14]};
    float q[4];
    kwMatrix4::quaternionFromMatrix(matrix, q);
    [delegate onInitPose:translation andQ:q];
  }
}

