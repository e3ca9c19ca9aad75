// The four value-object builders on arbitrary text: the tracking state, the
// model properties, the warnings of a createTracker answer and a command
// error. None may raise, crash or leak an object.

#import <Foundation/Foundation.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "kwObjCBuilders.h"

// The Objective-C runtime and GNUstep Base keep allocations of their own to
// the end of the process.
extern "C" const char* __lsan_default_options() { return "suppressions=" KW_OBJC_LEAK_SUPPRESSIONS; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The builders print their diagnostics; keep them off the fuzzer's output.
  std::ostringstream sink;
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  kwTrackingState* state = nil;
  if (kwBuildTrackingState(text.c_str(), &state)) {
    [state release];
  }
  [kwBuildModelProperties(text.c_str()) release];
  [kwBuildWarnings(text.c_str()) release];
  [kwBuildError(text.c_str()) release];
  [pool release];
  std::cout.rdbuf(out);
  return 0;
}
