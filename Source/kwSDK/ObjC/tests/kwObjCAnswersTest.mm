// The answer functions of the delegate bridge, fed with answer texts directly.

#include "kwObjCTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "kwObjCBridge.h"
#include "kwObjCRecorder.h"

namespace {

class ObjCAnswersTest : public ObjCTest {
 protected:
  void SetUp() override {
    ObjCTest::SetUp();
    recorder = [[KWRecorder alloc] init];
    bridge = new Worker(recorder, nil);
  }
  void TearDown() override {
    delete bridge;
    [recorder release];
    ObjCTest::TearDown();
  }
  std::vector<std::string>& calls() { return recorder->rec->calls; }
  std::vector<float>& floats(const char* name) { return recorder->rec->floats[name]; }

  KWRecorder* recorder = nil;
  Worker* bridge = nullptr;
};

TEST_F(ObjCAnswersTest, FailureLinesGoToTheirStreams) {
  using Answer = void (*)(const char*, const char*, void*);
  const struct {
    Answer answer;
    const char* error;
    const char* text;
    const char* out;
    const char* err;
  } cases[] = {
      {handlePauseAnswer, "E", nullptr, "", "Failed to pause tracking\n"},
      {handlePauseAnswer, nullptr, "null", "", ""},
      {handleRunAnswer, "E", nullptr, "", "Failed to run tracking\n"},
      {handleSetInitPoseAnswer, "E", nullptr, "", "Failed to set initial pose\n"},
      {handleSetAttributeAnswer, "E", nullptr, "Error setting attribute:E\n", ""},
      {handleGetAttributeAnswer, "E", nullptr, "Error getting attribute:E\n", ""},
      {handleCalibrationAnswer, "E", nullptr, "Calibration error:E\n", ""},
      {handleCalibrationAnswer, nullptr, nullptr, "", "Failed to calibAnswer since no reesult\n"},
      {handleCalibrationAnswer, nullptr, "{", "Calibration Done:{\nSomething went badly wrong in the calibration!\n",
       ""},
      {handleDataFileAnswer, "E", nullptr, "Error:E\n\n", ""},
      {handleDataFileAnswer, nullptr, "true", "Calib data written->Data:true\n\n", ""},
      {handleDataFileAnswer, nullptr, nullptr, "\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.out) + c.err);
    StreamCapture capture;
    c.answer(c.error, c.text, bridge);
    EXPECT_EQ(capture.out(), c.out);
    EXPECT_EQ(capture.err(), c.err);
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(ObjCAnswersTest, BinaryAnswersPrintTheirSizeAndKeepNothing) {
  StreamCapture capture;
  char* block = new char[12];  // as the SDK hands out binary blocks
  handleBinaryAnswer(nullptr, "{\"a\":1}", block, 12, bridge);
  handleBinaryAnswer("E", nullptr, nullptr, 0, bridge);
  handleBinaryAnswer(nullptr, nullptr, nullptr, 0, bridge);
  EXPECT_EQ(capture.out(), "Some binary answer:{\"a\":1}->12\nError from binary answer: E\n");
  EXPECT_TRUE(calls().empty());
}

// The C interface reads a command's block on the worker thread, after the
// push: the bridge keeps its own copy until the command is answered.
TEST_F(ObjCAnswersTest, BinaryBlocksAreKeptUntilAnswered) {
  NSMutableData* data = [[NSMutableData alloc] initWithBytes:"abc" length:3];
  const void* kept = bridge->keepBlock(data);
  [data release];  // the host may let go of its data at once
  EXPECT_EQ(memcmp(kept, "abc", 3), 0);
  bridge->keepBlock(nil);
  EXPECT_EQ([bridge->keptBlocks count], 2u);
  handleBinaryAnswer(nullptr, nullptr, nullptr, 0, bridge);
  EXPECT_EQ([bridge->keptBlocks count], 1u);
  handleRawModelAddedAnswer(nullptr, nullptr, nullptr, 0, bridge);
  EXPECT_EQ([bridge->keptBlocks count], 0u);
}

TEST_F(ObjCAnswersTest, CreateTrackerAnswers) {
  handleCreateTrackerAnswer(nullptr, "{\"trackerType\":\"T\",\"deviceType\":\"D\"}\n", bridge);
  EXPECT_EQ(bridge->trackerType, "T");
  EXPECT_EQ(bridge->deviceType, "D");
  handleCreateTrackerAnswer("{\"commandName\":\"createTracker\",\"errorCode\":5,\"info\":\"i\",\"message\":\"m\"}",
                            nullptr, bridge);
  // An unreadable answer keeps the types.
  handleCreateTrackerAnswer(nullptr, "{", bridge);
  EXPECT_EQ(bridge->trackerType, "T");
  handleCreateTrackerAnswer(nullptr, "{\"warnings\":[{\"code\":2,\"info\":\"w\",\"message\":\"n\"}]}", bridge);
  EXPECT_EQ(bridge->trackerType, "");
  const std::vector<std::string> expected = {
      "onIssuesTriggered:[]:nil",        "onTrackerInitialized:YES",
      "onIssuesTriggered:nil:[5/i/m]",   "onTrackerInitialized:NO",
      "onTrackerInitialized:YES",        "onIssuesTriggered:[2/w/n]:nil",
      "onTrackerInitialized:YES"};
  EXPECT_EQ(calls(), expected);
}

TEST_F(ObjCAnswersTest, SetInitPoseAnswerGivesTheHostMatrix) {
  const float t[3] = {1, 2, 3};
  const float q[4] = {0, 0, 0, 2};
  std::copy(t, t + 3, bridge->initPoseT);
  std::copy(q, q + 4, bridge->initPoseQ);
  bridge->extrinsicInverted = false;
  handleSetInitPoseAnswer(nullptr, "null", bridge);
  const std::vector<std::string> expected = {"onInitPoseMatrix", "onInitPose"};
  EXPECT_EQ(calls(), expected);
  const float matrix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 1, -2, -3, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(floats("onInitPoseMatrix")[i], matrix[i]) << i;
  }
  EXPECT_EQ(floats("onInitPose.t"), std::vector<float>({1, -2, -3}));
  // The half turn about x, up to sign.
  const std::vector<float>& quaternion = floats("onInitPose.q");
  EXPECT_NEAR(std::fabs(quaternion[0]), 1.0f, 1e-6f);
  EXPECT_NEAR(quaternion[1], 0.0f, 1e-6f);
  EXPECT_NEAR(quaternion[2], 0.0f, 1e-6f);
  EXPECT_NEAR(quaternion[3], 0.0f, 1e-6f);

  // Inverted: the inverse of that matrix.
  bridge->extrinsicInverted = true;
  handleSetInitPoseAnswer(nullptr, "null", bridge);
  const float inverse[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, -1, -2, -3, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(floats("onInitPoseMatrix")[i], inverse[i], 1e-6f) << i;
  }
}

TEST_F(ObjCAnswersTest, AttributeCalibrationAndModelAnswersReachTheDelegate) {
  handleGetAttributeAnswer(nullptr, "{\"param\":\"a\",\"value\":\"5\"}\n", bridge);
  handleGetAttributeAnswer(nullptr, "{\"param\":\"a\",\"value\":5}\n", bridge);  // not a text: empty
  {
    StreamCapture capture;
    handleCalibrationAnswer(nullptr, "{\"calibration\":{\"b\":[1,2],\"a\":\"x\"}}\n", bridge);
    handleCalibrationAnswer(nullptr, "{\"calibration\":5}\n", bridge);
  }
  handleModelPropertiesAnswer(nullptr, "{\"info\":[{\"name\":\"m\"}]}", bridge);
  handleModelPropertiesAnswer("E", nullptr, bridge);
  handleModelRemovedAnswer("E", "A", bridge);
  handleModelRemovedAnswer(nullptr, "A", bridge);
  handleRawModelAddedAnswer("E", nullptr, nullptr, 0, bridge);
  handleRawModelAddedAnswer(nullptr, "not json", nullptr, 0, bridge);
  handleRawModelAddedAnswer(nullptr, "{\"addedModels\":{}}", nullptr, 0, bridge);
  handleRawModelAddedAnswer(nullptr, "{\"addedModels\":[{\"name\":\"m\"}]}", nullptr, 0, bridge);
  const std::vector<std::string> expected = {
      "onGetAttribute:a:5",
      "onGetAttribute:a:",
      "onCalibrationResults:{\"a\":\"x\",\"b\":[1,2]}\n",
      "onModelProperties:1",
      "onModelRemoved:nil:E",
      "onModelRemoved:A:nil",
      "onModelRemoved:A:nil",
      "onRawModelAdded:nil:E",
      "onRawModelAdded:nil:internalError",
      "onRawModelAdded:[\n\t{\n\t\t\"name\" : \"m\"\n\t}\n]:nil",
  };
  EXPECT_EQ(calls(), expected);
}

TEST_F(ObjCAnswersTest, ADelegateGetsOnlyTheSelectorsItAnswers) {
  const std::vector<std::string> only = {"onRawModelAdded:withError:"};
  KWPartialRecorder* partial = [[KWPartialRecorder alloc] initWithSelectors:only];
  Worker* other = new Worker(partial, nil);
  handleModelRemovedAnswer("E", "A", other);
  handleRawModelAddedAnswer("E", nullptr, nullptr, 0, other);
  handleCreateTrackerAnswer(nullptr, "{}", other);
  handleGetAttributeAnswer(nullptr, "{\"param\":\"a\",\"value\":\"5\"}", other);
  const std::vector<std::string> expected = {"onRawModelAdded:nil:E"};
  EXPECT_EQ(partial->rec->calls, expected);
  delete other;
  [partial release];
}

TEST_F(ObjCAnswersTest, LogLinesReachTheDelegateOnAnyThread) {
  auto lines = [&] {
    std::lock_guard<std::mutex> lock(recorder->rec->logMutex);
    return recorder->rec->logLines;
  };
  auto arrived = [&](const std::string& text) {
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  LogListener* listener = new LogListener(recorder);
  // Delivered directly, from this thread and from a thread without a pool.
  handleLogLine("INFO: a line", listener);
  std::thread([listener] { handleLogLine("INFO: from a thread", listener); }).join();
  {
    const std::vector<std::string> direct = lines();
    const auto first = std::find(direct.begin(), direct.end(), "INFO: a line");
    ASSERT_NE(first, direct.end());
    EXPECT_NE(std::find(first, direct.end(), "INFO: from a thread"), direct.end());
  }
  // Through the SDK's logger, which calls the listener on its logging thread.
  std::thread([] { kwLog("ObjC log line from a host thread\n", 2); }).join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!arrived("ObjC log line from a host thread") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(arrived("ObjC log line from a host thread"));
  // Once the listener is gone no line reaches the delegate.
  delete listener;
  const std::size_t count = lines().size();
  kwLog("ObjC log line after removal\n", 2);
  kwFlushLogBuffer();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(lines().size(), count);
}

}  // namespace
