#pragma once

// Delegates of the binding's tests: one that records every call it gets, and
// one that answers only the selectors it is built with.

#import <Foundation/Foundation.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#import "kwSDKObjC.h"

struct Recording {
  std::vector<std::string> calls;                     // one line per call
  std::map<std::string, std::vector<float>> floats;   // last floats per selector
  std::vector<unsigned char> lastImage;               // bytes of the last raw image
  NSMutableData* lastImageData = nil;                 // not retained
  int rawImageCount = 0;
  int rawDebugImageCount = 0;
  NSMutableData* givenImageBuffer = nil;              // retained; returned by the ask when set
  std::mutex logMutex;
  std::vector<std::string> logLines;  // under logMutex: lines arrive on any thread
};

@interface KWRecorder : NSObject {
 @public
  Recording* rec;
}
/// Count of calls whose line starts with prefix.
- (int)count:(const char*)prefix;
@end

/// A recorder that responds only to the selectors given (by name).
@interface KWPartialRecorder : KWRecorder {
 @public
  std::vector<std::string>* allowed;
}
- (id)initWithSelectors:(const std::vector<std::string>&)names;
@end

/// A recorder that releases an object (the kwSDK it is the delegate of) in
/// its reset callback, as a host closing its tracker from there would.
@interface KWReleasingRecorder : KWRecorder {
 @public
  id toRelease;  // released once, in -onResetTracking:
}
@end
