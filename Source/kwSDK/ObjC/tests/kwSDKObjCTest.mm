// The kwSDK class on a real asynchronous worker of libkwSDK.so with the event
// test tracker and the event test device, and its own answer functions.

#include "kwObjCTestSupport.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <Eigen/Dense>
#include <json/reader.h>

#include "kwObjCBridge.h"
#include "kwObjCClassAnswers.h"
#include "kwObjCRecorder.h"
#include "kwSDK.h"

namespace {

class ObjCSDKTest : public ObjCTest {
 protected:
  void SetUp() override {
    ObjCTest::SetUp();
    kwSetLogLevel(3);  // command texts are logged at DEBUG
    recorder = [[KWRecorder alloc] init];
  }
  void TearDown() override {
    [sdk release];
    sdk = nil;
    [recorder release];
    ObjCTest::TearDown();
  }

  void open(const char* file, NSDictionary* options) {
    NSString* uri = [NSString stringWithFormat:@"file:%s", file];
    sdk = [[kwSDK alloc] initTrackerWithURI:uri andDelegate:recorder withOptions:options];
    ASSERT_NE(sdk, nil);
    ASSERT_TRUE(processUntil("onTrackerInitialized"));
  }

  // Pumps until a call starting with prefix has arrived (at most 5 seconds).
  bool processUntil(const char* prefix) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ([recorder count:prefix] == 0) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      [sdk process];
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The command texts the worker received, in order.
  std::vector<std::string> commands() {
    std::vector<std::string> result;
    std::lock_guard<std::mutex> lock(recorder->rec->logMutex);
    for (const std::string& line : recorder->rec->logLines) {
      for (const char* marker : {"Received JsonCommand: ", "Received JsonAndBinaryCommand: "}) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) {
          std::string text = line.substr(at + strlen(marker));
          while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
          }
          result.push_back(text);
        }
      }
    }
    return result;
  }

  std::string lastCommand() {
    const std::vector<std::string> all = commands();
    return all.empty() ? std::string() : all.back();
  }

  std::vector<std::string>& calls() { return recorder->rec->calls; }

  KWRecorder* recorder = nil;
  kwSDK* sdk = nil;
};

TEST_F(ObjCSDKTest, EventTestTrackerEndToEnd) {
  NSDictionary* options = [NSDictionary dictionaryWithObject:[NSNumber numberWithInt:15] forKey:@"targetFPS"];
  open(KW_OBJC_EVENT_TEST_TRACKER, options);
  const std::vector<std::string> sent = commands();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], "{\"name\":\"setTargetFPS\",\"param\":{\"targetFPS\":15}}");
  EXPECT_EQ(sent[1], "{\"name\":\"createTracker\",\"param\":{\"uri\":\"file:" KW_OBJC_EVENT_TEST_TRACKER "\"}}");
  EXPECT_EQ(calls(), std::vector<std::string>({"onIssuesTriggered:[]:nil", "onTrackerInitialized:YES"}));
  EXPECT_STREQ([[sdk getTrackerType] UTF8String], "EventTestTracker");

  // A new object is paused; a step runs one frame of the tracker (the first node).
  EXPECT_TRUE([sdk isPaused]);
  calls().clear();
  {
    StreamCapture capture;
    [sdk step];
    // The answer and the frame's events may each come with the step or with a later pump.
    ASSERT_TRUE(processUntil("onSteppedFrame"));
    ASSERT_TRUE(processUntil("onExtrinsicData"));
    EXPECT_NE(capture.out().find("INTERNAL ERROR: No valid JSON in Tracking info:\"tracked\"\n"), std::string::npos);
  }
  EXPECT_EQ(lastCommand(), "{\"name\":\"runTrackingOnce\"}");
  EXPECT_EQ([recorder count:"onRawImageBuffer:1x1x4:4"], 1);
  EXPECT_EQ(recorder->rec->lastImage, std::vector<unsigned char>({0, 0, 0, 255}));
  EXPECT_EQ([recorder count:"onExtrinsicData:NO"], 1);
  EXPECT_EQ([recorder count:"onTrackingInformation"], 0);
  // The pose: the inverse of the model-view matrix of t = (0, 1, 2) times the display rotation.
  Eigen::Matrix4f modelView = Eigen::Matrix4f::Identity();
  modelView.block<3, 1>(0, 3) = Eigen::Vector3f(0, 1, 2);
  modelView = Eigen::Vector4f(1, -1, -1, 1).asDiagonal() * modelView;
  const Eigen::Matrix4f expected = modelView.inverse();  // display rotation: orientation 0
  const std::vector<float>& pose = recorder->rec->floats["onExtrinsicData"];
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(pose[i], expected.data()[i], 1e-6f) << i;
  }
  float last[16];
  EXPECT_FALSE([sdk getLastExtrinsic:last]);  // the pose is not valid
  EXPECT_NEAR(last[14], expected.data()[14], 1e-6f);

  // While tracking runs, step sends nothing.
  [sdk run];
  EXPECT_FALSE([sdk isPaused]);
  const size_t before = commands().size();
  [sdk step];
  EXPECT_EQ(commands().size(), before);

  // Resets go to the tracker, which answers null: the reset is reported, the
  // init pose has nothing to give.
  calls().clear();
  {
    StreamCapture capture;
    [sdk resetHard];
    ASSERT_TRUE(processUntil("onResetTracking"));
    // Stop cancels the commands the worker has not run yet (code 700). The
    // worker runs commands in order, so once a later step has answered, the
    // init-pose request has been answered too.
    [sdk pause:YES];
    [sdk step];
    ASSERT_TRUE(processUntil("onSteppedFrame"));
    [sdk stop];  // delivers every answer made
    EXPECT_EQ(capture.out().find("Error getting init pose"), std::string::npos) << capture.out();
  }
  EXPECT_EQ([recorder count:"onResetTracking:YES"], 1);
  EXPECT_EQ([recorder count:"onInitPose"], 0);
  const std::vector<std::string> all = commands();
  const auto reset = std::find(all.begin(), all.end(), "{\"name\":\"resetHard\"}");
  ASSERT_NE(reset, all.end());
  ASSERT_NE(reset + 1, all.end());
  EXPECT_EQ(*(reset + 1), "{\"name\":\"getInitPose\"}");

  // After dealloc no listener of the object is left: log lines no longer arrive.
  [sdk release];
  sdk = nil;
  size_t lines = 0;
  {
    std::lock_guard<std::mutex> lock(recorder->rec->logMutex);
    lines = recorder->rec->logLines.size();
  }
  kwLog("after dealloc\n", 2);
  std::lock_guard<std::mutex> lock(recorder->rec->logMutex);
  EXPECT_EQ(recorder->rec->logLines.size(), lines);
}

TEST_F(ObjCSDKTest, WithoutOptionsTheTargetIs60) {
  open(KW_OBJC_EVENT_TEST_TRACKER, nil);
  EXPECT_EQ(commands().at(0), "{\"name\":\"setTargetFPS\",\"param\":{\"targetFPS\":60}}");
}

TEST_F(ObjCSDKTest, ADeviceAsFirstNodeGivesIntrinsics) {
  open(KW_OBJC_TEST_DATA "/eventTestDevice.json", nil);
  [sdk step];
  ASSERT_TRUE(processUntil("onIntrinsicData"));
  ASSERT_TRUE(processUntil("onRawImageBuffer"));
  const std::vector<float> values = recorder->rec->floats["onIntrinsicDataWithWidth"];
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[0], 4.0f);
  EXPECT_EQ(values[1], 4.0f);
  // The same intrinsics through the C interface give the same projection.
  kwIntrinsicDataWrapper* same =
      kwNew_IntrinsicDataWrapper(4, 4, values[4], values[5], values[2], values[3], 0.0);
  float expected[16];
  ASSERT_TRUE(kwIntrinsicDataWrapper_GetProjectionMatrix(same, 0.1f, 1000.0f, 640, 480, 0, 0, expected, 16));
  kwDelete_IntrinsicDataWrapper(same);
  const std::vector<float>& projection = recorder->rec->floats["onIntrinsicData"];
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(projection[i], expected[i], 1e-5f * (1.0f + std::fabs(expected[i]))) << i;
  }
  EXPECT_EQ([recorder count:"onRawImageBuffer:4x4x4:64"], 1);
}

TEST_F(ObjCSDKTest, CommandTexts) {
  open(KW_OBJC_EVENT_TEST_TRACKER, nil);
  StreamCapture capture;
  [sdk writeInitData:nil];
  EXPECT_EQ(lastCommand(), "{\"name\":\"writeInitData\",\"param\":{\"uri\":\"local-storage-dir:/Korvelle/initData.binz\"}}");
  [sdk readLineModelData:@"file:/a.b"];
  EXPECT_EQ(lastCommand(), "{\"name\":\"readLineModelData\",\"param\":{\"uri\":\"file:/a.b\"}}");
  [sdk resetInitData];
  EXPECT_EQ(lastCommand(), "{\"name\":\"resetInitData\",\"param\":\"nothing\"}");
  [sdk setAttributeCommand:@"a" withFloatValue:0.5f];
  EXPECT_EQ(lastCommand(), "{\"name\":\"setAttribute\",\"param\":{\"att\":\"a\",\"val\":\"0.5\"}}");
  [sdk setAttributeCommand:@"a" withStringValue:@"v"];
  EXPECT_EQ(lastCommand(), "{\"name\":\"setAttribute\",\"param\":{\"att\":\"a\",\"val\":\"v\"}}");
  [sdk getAttributeRequest:@"a"];
  EXPECT_EQ(lastCommand(), "{\"name\":\"getAttribute\",\"param\":{\"att\":\"a\"}}");
  [sdk writeCalibrationDB:@"file:/c.json"];
  EXPECT_EQ(lastCommand(), "{\"name\":\"write\",\"uri\":\"file:/c.json\"}");
  [sdk requestModelProperties];
  EXPECT_EQ(lastCommand(), "{\"name\":\"getModelProperties\"}");
  [sdk requestModelData:@"m" withOptions:@"ignored"];
  EXPECT_EQ(lastCommand(), "{\"name\":\"getModelData\",\"param\":{\"modelName\":\"m\"}}");
  [sdk setModel:@"m" property:@"enabled" state:YES];
  EXPECT_EQ(lastCommand(), "{\"name\":\"setModelProperties\",\"param\":{\"enabled\":true,\"name\":\"m\"}}");

  // A description that is not JSON sends nothing.
  const size_t before = commands().size();
  EXPECT_FALSE([sdk addRawModelWithStruct:@"{" andData:[NSData data]]);
  EXPECT_EQ(commands().size(), before);
  const char bytes[3] = {1, 2, 3};
  EXPECT_TRUE([sdk addRawModelWithStruct:@"[{\"name\":\"m\"}]" andData:[NSData dataWithBytes:bytes length:3]]);
  EXPECT_EQ(lastCommand(), "{\"models\":[{\"name\":\"m\"}],\"name\":\"addModelData\"}");

  // Names holding quotation marks and backslashes reach the tracker intact.
  const char* odd = "a\"b\\c\",\"x\":\"1";
  [sdk setAttributeCommand:[NSString stringWithUTF8String:odd] withStringValue:@"v"];
  Json::Value command;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream text(lastCommand());
  ASSERT_TRUE(Json::parseFromStream(builder, text, &command, &errors)) << lastCommand();
  EXPECT_EQ(command["param"]["att"].asString(), odd);
  EXPECT_EQ(command["param"].size(), 2u);
  // The tracker answers all of these; the answers are printed or delivered.
  [sdk stop];
}

// A pose given as a host matrix goes to the tracker as t and r; the answer
// of setInitPose turns them back into the same host matrix.
TEST_F(ObjCSDKTest, InitPoseFromMatrixRoundTrip) {
  open(KW_OBJC_EVENT_TEST_TRACKER, nil);
  const Eigen::Quaternionf q = Eigen::Quaternionf(0.7f, -0.1f, 0.5f, 0.3f).normalized();
  Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
  pose.block<3, 3>(0, 0) = q.toRotationMatrix();
  pose.block<3, 1>(0, 3) = Eigen::Vector3f(0.5f, -2.0f, 4.0f);
  for (BOOL inverted : {YES, NO}) {
    SCOPED_TRACE(inverted);
    [sdk configureExtrinsicCameraInverted:inverted];
    calls().clear();
    [sdk setInitPoseFromMatrix:pose.data()];
    ASSERT_TRUE(processUntil("onInitPose"));
    const std::vector<float>& matrix = recorder->rec->floats["onInitPoseMatrix"];
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(matrix[i], pose.data()[i], 1e-5f) << i;
    }
    const std::vector<float>& t = recorder->rec->floats["onInitPose.t"];
    EXPECT_NEAR(t[2], 4.0f, 1e-5f);
  }
  // The command carries the pose as numbers.
  Json::Value command;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream text(lastCommand());
  ASSERT_TRUE(Json::parseFromStream(builder, text, &command, &errors));
  EXPECT_EQ(command["name"].asString(), "setInitPose");
  EXPECT_EQ(command["param"]["t"].size(), 3u);
  EXPECT_EQ(command["param"]["r"].size(), 4u);
}

// The event test tracker has no "DebugImage" output: nothing to listen to.
TEST_F(ObjCSDKTest, DebugImageOfATrackerWithoutOne) {
  open(KW_OBJC_EVENT_TEST_TRACKER, nil);
  EXPECT_FALSE([sdk enableDebugImage]);
  EXPECT_FALSE([sdk disableDebugImage]);
}

TEST_F(ObjCSDKTest, InitPoseAnswers) {
  KWRecorder* delegate = [[KWRecorder alloc] init];
  Worker* bridge = new Worker(delegate, nil);
  const char* identity = "{\"t\":[0,0,0],\"r\":[0,0,0,1]}\n";
  const float flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  for (bool inverted : {false, true}) {
    bridge->extrinsicInverted = inverted;
    gotInitPoseHandler(nullptr, identity, bridge);
    const std::vector<float>& matrix = delegate->rec->floats["onInitPoseMatrix"];
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(matrix[i], flip[i], 1e-6f) << inverted << " " << i;
    }
  }
  EXPECT_TRUE(bridge->hasInitPose);
  EXPECT_EQ(bridge->initPoseMatrix[5], -1.0f);
  delegate->rec->calls.clear();

  StreamCapture capture;
  gotInitPoseHandler(nullptr, "{\"t\":[0,0,0],\"r\":[0,0,1]}", bridge);
  gotInitPoseHandler(nullptr, "{\"t\":[0,0],\"r\":[0,0,0,1]}", bridge);
  gotInitPoseHandler(nullptr, "{\"t\":5,\"r\":[0,0,0,1]}", bridge);
  gotInitPoseHandler(nullptr, "{\"t\":[null,{},\"x\"],\"r\":[0,0,0,1]}", bridge);  // members count as 0
  gotInitPoseHandler(nullptr, "{", bridge);
  gotInitPoseHandler("{\"errorCode\":700}", nullptr, bridge);
  gotInitPoseHandler(nullptr, nullptr, bridge);
  EXPECT_EQ(delegate->rec->calls, std::vector<std::string>({"onInitPoseMatrix", "onInitPose"}));
  EXPECT_EQ(capture.out(),
            "gotInitPoseHandler::INTERNAL ERROR: No valid JSON:{\nError getting init pose:{\"errorCode\":700}\n");

  // The reset answer reports the kind of reset whatever the outcome; a run
  // once answer reports the frame unless it failed.
  delegate->rec->calls.clear();
  bridge->hardReset = true;
  gotResetHandler("{\"errorCode\":700}", nullptr, bridge);
  bridge->hardReset = false;
  gotResetHandler(nullptr, nullptr, bridge);
  gotRunOnceHandler(nullptr, nullptr, bridge);
  gotRunOnceHandler("E\n", nullptr, bridge);
  EXPECT_EQ(delegate->rec->calls,
            std::vector<std::string>({"onResetTracking:YES", "onResetTracking:NO", "onSteppedFrame"}));
  EXPECT_EQ(capture.err(), "Failed to run trackingE\n\n");
  delete bridge;
  [delegate release];
}

// A delegate that releases the object inside one callback of a delivery that
// carries more answers: the rest of that delivery still reaches live native
// parts (ASan reports any use of freed ones), and the object is gone after.
TEST_F(ObjCSDKTest, ADelegateMayReleaseTheObjectInsideACallback) {
  KWReleasingRecorder* releasing = [[KWReleasingRecorder alloc] init];
  [recorder release];
  recorder = releasing;
  open(KW_OBJC_EVENT_TEST_TRACKER, nil);
  // The reset and the init pose are answered together by the next pump.
  releasing->toRelease = sdk;
  kwSDK* pumped = sdk;
  sdk = nil;  // released by the delegate
  [pumped resetSoft];
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  [pumped process];
  EXPECT_EQ([recorder count:"onResetTracking:NO"], 1);
  EXPECT_EQ(releasing->toRelease, nil);
}

TEST_F(ObjCSDKTest, LastExtrinsicBeforeAnyPoseWritesNothing) {
  open(KW_OBJC_EVENT_TEST_TRACKER, nil);
  float matrix[16];
  for (float& m : matrix) {
    m = 42.0f;
  }
  EXPECT_FALSE([sdk getLastExtrinsic:matrix]);
  EXPECT_EQ(matrix[0], 42.0f);
}

}  // namespace
