// kwHostObjC: a small Objective-C host of the SDK's kwSDK class (GNUstep on
// Linux). It loads a tracker configuration by file name, steps it for a
// number of frames and prints what its delegate receives.
//
//   kwHostObjC [configuration file] [frames]
//
// Without arguments it steps the bundled event test configuration 10 times.

#import <Foundation/Foundation.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#import "kwSDKObjC.h"

#ifndef KW_HOST_DEFAULT_CONFIG
#define KW_HOST_DEFAULT_CONFIG "data/eventTestTracker.json"
#endif

@interface HostDelegate : NSObject {
 @public
  BOOL initialized;
  BOOL failed;
  int steppedFrames;
  int images;
}
@end

@implementation HostDelegate
- (void)onIssuesTriggered:(KWIssues*)warnings andErrors:(KWIssues*)errors {
  for (NSUInteger i = 0; i < [warnings->issues count]; ++i) {
    KWIssue* issue = [warnings->issues objectAtIndex:i];
    printf("warning %d: %s\n", issue->code, [issue->message UTF8String]);
  }
  for (NSUInteger i = 0; errors != nil && i < [errors->issues count]; ++i) {
    KWIssue* issue = [errors->issues objectAtIndex:i];
    printf("error %d: %s (%s)\n", issue->code, [issue->message UTF8String], [issue->info UTF8String]);
  }
}
- (void)onTrackerInitialized:(BOOL)success {
  initialized = YES;
  failed = !success;
  printf("tracker initialized: %s\n", success ? "yes" : "no");
}
- (void)onSteppedFrame {
  ++steppedFrames;
}
- (void)onRawImageBuffer:(NSMutableData*)data
               withWidth:(uint32_t)width
               andHeight:(uint32_t)height
        andBytesPerPixel:(uint32_t)bytesPerPixel {
  ++images;
  printf("image: %u x %u x %u (%lu bytes)\n", width, height, bytesPerPixel, (unsigned long)[data length]);
}
- (void)onExtrinsicData:(float*)matrix isValid:(BOOL)valid {
  printf("pose: translation (%g, %g, %g), valid %s\n", matrix[12], matrix[13], matrix[14], valid ? "yes" : "no");
}
- (void)onTrackingInformation:(kwTrackingState*)state {
  printf("tracking state: %lu object(s)\n", (unsigned long)[state->objects count]);
}
@end

int main(int argc, char** argv) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  const char* file = argc > 1 ? argv[1] : KW_HOST_DEFAULT_CONFIG;
  const int frames = argc > 2 ? atoi(argv[2]) : 10;
  HostDelegate* delegate = [[HostDelegate alloc] init];
  NSString* uri = [NSString stringWithFormat:@"file:%s", file];
  kwSDK* sdk = [[kwSDK alloc] initTrackerWithURI:uri andDelegate:delegate];

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10 + frames / 10);
  while (!delegate->initialized && std::chrono::steady_clock::now() < deadline) {
    [sdk process];
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  printf("tracker type: %s\n", [[sdk getTrackerType] UTF8String]);
  while (delegate->initialized && !delegate->failed && delegate->steppedFrames < frames &&
         std::chrono::steady_clock::now() < deadline) {
    const int before = delegate->steppedFrames;
    [sdk step];
    while (delegate->steppedFrames == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      [sdk process];
    }
  }
  [sdk release];
  const bool ok = delegate->initialized && !delegate->failed && delegate->steppedFrames >= frames;
  printf("%d frame(s) stepped, %d image(s)\n", delegate->steppedFrames, delegate->images);
  [delegate release];
  [pool release];
  return ok ? 0 : 1;
}
