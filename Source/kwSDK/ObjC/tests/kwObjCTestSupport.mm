#include "kwObjCTestSupport.h"

// The Objective-C runtime and GNUstep Base keep about 600 allocations of their
// own to the end of the process; leaked objects of the binding are counted by
// the tests instead (ObjectCounts).
extern "C" const char* __lsan_default_options() { return "suppressions=" KW_OBJC_LEAK_SUPPRESSIONS; }

namespace {

constexpr int kCountedClasses = 8;

void countedClasses(Class out[kCountedClasses]) {
  out[0] = [kwSDK class];
  out[1] = [kwTrackingState class];
  out[2] = [kwTrackingObjectState class];
  out[3] = [kwTrackingDeviceState class];
  out[4] = [kwModelProperties class];
  out[5] = [KWIssue class];
  out[6] = [KWIssues class];
  out[7] = [NSMutableData class];
}

}  // namespace

ObjectCounts::ObjectCounts() {
  GSDebugAllocationActive(YES);
  Class classes[kCountedClasses];
  countedClasses(classes);
  for (int i = 0; i < kCountedClasses; ++i) {
    counts_.push_back(GSDebugAllocationCount(classes[i]));
  }
}

std::vector<std::string> ObjectCounts::changes() const {
  std::vector<std::string> result;
  Class classes[kCountedClasses];
  countedClasses(classes);
  for (int i = 0; i < kCountedClasses; ++i) {
    const int now = GSDebugAllocationCount(classes[i]);
    if (now != counts_[i]) {
      result.push_back(std::string(class_getName(classes[i])) + ": " + std::to_string(counts_[i]) + " -> " +
                       std::to_string(now));
    }
  }
  return result;
}

void ObjCTest::SetUp() {
  GSDebugAllocationActive(YES);
  before_ = new ObjectCounts();
  pool_ = [[NSAutoreleasePool alloc] init];
}

void ObjCTest::TearDown() {
  [pool_ release];
  pool_ = nil;
  const std::vector<std::string> changes = before_->changes();
  delete before_;
  before_ = nullptr;
  EXPECT_TRUE(changes.empty()) << "live instances changed: " << ::testing::PrintToString(changes);
}

StreamCapture::StreamCapture() : oldOut_(std::cout.rdbuf(out_.rdbuf())), oldErr_(std::cerr.rdbuf(err_.rdbuf())) {}

StreamCapture::~StreamCapture() {
  std::cout.rdbuf(oldOut_);
  std::cerr.rdbuf(oldErr_);
}
