#import "kwObjCRecorder.h"

namespace {

std::string text(NSString* s) { return s ? std::string([s UTF8String]) : std::string("nil"); }

std::string issuesText(KWIssues* issues) {
  if (issues == nil) {
    return "nil";
  }
  std::string result = "[";
  for (NSUInteger i = 0; i < [issues->issues count]; ++i) {
    KWIssue* issue = [issues->issues objectAtIndex:i];
    result += (i ? "," : "") + std::to_string(issue->code) + "/" + text(issue->info) + "/" + text(issue->message);
  }
  return result + "]";
}

}  // namespace

@implementation KWRecorder
- (id)init {
  self = [super init];
  rec = new Recording();
  return self;
}
- (void)dealloc {
  [rec->givenImageBuffer release];
  delete rec;
  [super dealloc];
}
- (int)count:(const char*)prefix {
  int n = 0;
  for (const std::string& call : rec->calls) {
    n += call.rfind(prefix, 0) == 0 ? 1 : 0;
  }
  return n;
}
- (void)keep:(const char*)name floats:(const float*)values count:(int)count {
  rec->floats[name] = std::vector<float>(values, values + count);
}
- (NSMutableData*)onGetImageBufferWithWidth:(uint32_t)w andHeight:(uint32_t)h andBytesPerPixel:(uint32_t)b {
  rec->calls.push_back("onGetImageBuffer:" + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(b));
  return rec->givenImageBuffer;
}
- (void)onRawImageBuffer:(NSMutableData*)data
               withWidth:(uint32_t)w
               andHeight:(uint32_t)h
        andBytesPerPixel:(uint32_t)b {
  rec->calls.push_back("onRawImageBuffer:" + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(b) +
                       ":" + std::to_string([data length]));
  const unsigned char* bytes = static_cast<const unsigned char*>([data bytes]);
  rec->lastImage.assign(bytes, bytes + [data length]);
  rec->lastImageData = data;
  ++rec->rawImageCount;
}
- (NSMutableData*)onGetDebugImageBufferWithWidth:(uint32_t)w andHeight:(uint32_t)h andBytesPerPixel:(uint32_t)b {
  rec->calls.push_back("onGetDebugImageBuffer:" + std::to_string(w) + "x" + std::to_string(h) + "x" +
                       std::to_string(b));
  return nil;
}
- (void)onRawDebugImageBuffer:(NSMutableData*)data
                    withWidth:(uint32_t)w
                    andHeight:(uint32_t)h
             andBytesPerPixel:(uint32_t)b {
  rec->calls.push_back("onRawDebugImageBuffer:" + std::to_string(w) + "x" + std::to_string(h) + "x" +
                       std::to_string(b) + ":" + std::to_string([data length]));
  ++rec->rawDebugImageCount;
}
- (void)onExtrinsicData:(float*)matrix isValid:(BOOL)valid {
  rec->calls.push_back(std::string("onExtrinsicData:") + (valid ? "YES" : "NO"));
  [self keep:"onExtrinsicData" floats:matrix count:16];
}
- (void)onIntrinsicDataWithWidth:(float)width
                          height:(float)height
                              cx:(float)cx
                              cy:(float)cy
                              fx:(float)fx
                              fy:(float)fy {
  rec->calls.push_back("onIntrinsicDataWithWidth");
  const float values[6] = {width, height, cx, cy, fx, fy};
  [self keep:"onIntrinsicDataWithWidth" floats:values count:6];
}
- (void)onIntrinsicData:(float*)projection {
  rec->calls.push_back("onIntrinsicData");
  [self keep:"onIntrinsicData" floats:projection count:16];
}
- (void)onTrackingInformation:(kwTrackingState*)state {
  rec->calls.push_back(state ? "onTrackingInformation:" + std::to_string([state->objects count])
                             : std::string("onTrackingInformation:nil"));
}
- (void)onLog:(NSString*)line {
  std::lock_guard<std::mutex> lock(rec->logMutex);
  rec->logLines.push_back(text(line));
}
- (void)onIssuesTriggered:(KWIssues*)warnings andErrors:(KWIssues*)errors {
  rec->calls.push_back("onIssuesTriggered:" + issuesText(warnings) + ":" + issuesText(errors));
}
- (void)onTrackerInitialized:(BOOL)success {
  rec->calls.push_back(std::string("onTrackerInitialized:") + (success ? "YES" : "NO"));
}
- (void)onInitPoseMatrix:(float*)matrix {
  rec->calls.push_back("onInitPoseMatrix");
  [self keep:"onInitPoseMatrix" floats:matrix count:16];
}
- (void)onInitPose:(float*)t andQ:(float*)q {
  rec->calls.push_back("onInitPose");
  [self keep:"onInitPose.t" floats:t count:3];
  [self keep:"onInitPose.q" floats:q count:4];
}
- (void)onGetAttribute:(NSString*)attribute withValue:(NSString*)value {
  rec->calls.push_back("onGetAttribute:" + text(attribute) + ":" + text(value));
}
- (void)onCalibrationResults:(NSString*)calibration {
  rec->calls.push_back("onCalibrationResults:" + text(calibration));
}
- (void)onModelProperties:(NSMutableArray*)properties {
  rec->calls.push_back("onModelProperties:" + std::to_string([properties count]));
}
- (void)onModelRemoved:(NSString*)answer withError:(NSString*)error {
  rec->calls.push_back("onModelRemoved:" + text(answer) + ":" + text(error));
}
- (void)onRawModelAdded:(NSString*)models withError:(NSString*)error {
  rec->calls.push_back("onRawModelAdded:" + text(models) + ":" + text(error));
}
- (void)onResetTracking:(BOOL)hard {
  rec->calls.push_back(std::string("onResetTracking:") + (hard ? "YES" : "NO"));
}
- (void)onSteppedFrame {
  rec->calls.push_back("onSteppedFrame");
}
@end

@implementation KWPartialRecorder
- (id)initWithSelectors:(const std::vector<std::string>&)names {
  self = [super init];
  allowed = new std::vector<std::string>(names);
  return self;
}
- (void)dealloc {
  delete allowed;
  [super dealloc];
}
- (BOOL)respondsToSelector:(SEL)selector {
  const std::string name = sel_getName(selector);
  for (const std::string& a : *allowed) {
    if (a == name) {
      return YES;
    }
  }
  // Only the delegate selectors are filtered; NSObject's own stay.
  return name.rfind("on", 0) == 0 ? NO : [super respondsToSelector:selector];
}
@end

@implementation KWReleasingRecorder
- (void)onResetTracking:(BOOL)hard {
  [super onResetTracking:hard];
  id object = toRelease;
  toRelease = nil;
  [object release];
}
@end
