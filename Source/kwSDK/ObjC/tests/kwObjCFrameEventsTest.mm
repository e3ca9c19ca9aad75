// Frame events delivered to the delegate, with handles made through the C
// interface and an unstarted worker.

#include "kwObjCTestSupport.h"

#include <cmath>
#include <cstring>

#include <Eigen/Dense>

#include "kwObjCBridge.h"
#include "kwObjCFrameEvents.h"
#include "kwObjCRecorder.h"

namespace {

class ObjCFrameEventsTest : public ObjCTest {
 protected:
  void SetUp() override {
    ObjCTest::SetUp();
    recorder = [[KWRecorder alloc] init];
    bridge = new Worker(recorder, nil);
    handler = new FrameEventHandler(recorder, nil, bridge);
  }
  void TearDown() override {
    delete handler;
    delete bridge;
    [recorder release];
    ObjCTest::TearDown();
  }
  kwImageWrapper* rgbaImage(uint32_t w, uint32_t h, unsigned char seed) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<unsigned char>(seed + i);
    }
    kwImageWrapper* image = kwNew_ImageWrapper(KW_IMAGE_FORMAT_RGBA);
    EXPECT_TRUE(kwImageWrapper_CopyFromBuffer(image, pixels.data(), w, h));
    return image;
  }
  std::vector<std::string>& calls() { return recorder->rec->calls; }

  KWRecorder* recorder = nil;
  Worker* bridge = nullptr;
  FrameEventHandler* handler = nullptr;
};

TEST_F(ObjCFrameEventsTest, DisplayRotationFollowsTheOrientation) {
  // Before any image or resize: the identity.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(handler->displayRotation[i], i % 5 == 0 ? 1.0f : 0.0f);
  }
  const struct {
    int orientation;
    uint32_t renderRotation;
    float angle;
    const char* out;
  } cases[] = {
      {0, 0, 0.0f, ""},
      {1, 2, 1.57076f, ""},
      {2, 1, 3.14152f, ""},
      {3, 3, -1.57076f, ""},
      {7, 0, 0.0f, "kwSDK: getVideoRotation received invalid orientation value of '7'. Using KW_RENDER_ROTATION_CCW_0.\n"},
      {-1, 0, 0.0f,
       "kwSDK: getVideoRotation received invalid orientation value of '-1'. Using KW_RENDER_ROTATION_CCW_0.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    StreamCapture capture;
    handler->deviceOrientation = c.orientation;
    handler->renderRotation = 99;
    handler->getVideoRotation();
    EXPECT_EQ(capture.out(), c.out);
    EXPECT_EQ(handler->renderRotation, c.renderRotation);
    const float* r = handler->displayRotation;
    EXPECT_EQ(r[0], std::cos(c.angle));
    EXPECT_EQ(r[1], std::sin(c.angle));
    EXPECT_EQ(r[4], -std::sin(c.angle));
    EXPECT_EQ(r[5], std::cos(c.angle));
    EXPECT_EQ(r[10], 1.0f);
    EXPECT_EQ(r[15], 1.0f);
    EXPECT_EQ(r[2] + r[3] + r[6] + r[7] + r[8] + r[9] + r[11] + r[12] + r[13] + r[14], 0.0f);
  }
  // A quarter turn of the single-precision angle is not exactly one.
  handler->deviceOrientation = 1;
  handler->getVideoRotation();
  EXPECT_NEAR(handler->displayRotation[1], 1.0f, 1e-6f);
  EXPECT_NEAR(handler->displayRotation[4], -1.0f, 1e-6f);
  EXPECT_NEAR(handler->displayRotation[0], 3.6e-5f, 1e-6f);
  EXPECT_NEAR(handler->displayRotation[5], 3.6e-5f, 1e-6f);
}

TEST_F(ObjCFrameEventsTest, EmptyImagesDeliverNothing) {
  kwImageWrapper* empty = kwNew_ImageWrapper(KW_IMAGE_FORMAT_RGBA);
  handleImage(empty, handler);
  handleDebugImage(empty, handler);
  handleImage(nullptr, handler);
  kwDelete_ImageWrapper(empty);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(handler->rawImageData, nil);
  EXPECT_EQ(handler->rawDebugImageData, nil);
}

TEST_F(ObjCFrameEventsTest, ARawOnlyDelegateGetsOneReusedDataObjectOfTheImageSize) {
  const std::vector<std::string> only = {"onRawImageBuffer:withWidth:andHeight:andBytesPerPixel:"};
  KWPartialRecorder* rawOnly = [[KWPartialRecorder alloc] initWithSelectors:only];
  Worker* rawBridge = new Worker(rawOnly, nil);
  FrameEventHandler* rawHandler = new FrameEventHandler(rawOnly, nil, rawBridge);
  kwImageWrapper* first = rgbaImage(3, 2, 0);
  kwImageWrapper* second = rgbaImage(3, 2, 100);
  kwImageWrapper* larger = rgbaImage(5, 4, 7);
  handleImage(first, rawHandler);
  NSMutableData* data = rawOnly->rec->lastImageData;
  EXPECT_EQ([data length], 24u);
  EXPECT_EQ(rawOnly->rec->lastImage[5], 5);
  handleImage(second, rawHandler);
  EXPECT_EQ(rawOnly->rec->lastImageData, data);
  EXPECT_EQ(rawOnly->rec->lastImage[5], 105);
  handleImage(larger, rawHandler);
  EXPECT_EQ(rawOnly->rec->lastImageData, data);
  EXPECT_EQ(rawOnly->rec->lastImage.size(), 80u);
  EXPECT_EQ(rawOnly->rec->rawImageCount, 3);
  // Rotation computed at the first image: orientation 1 until a resize.
  EXPECT_TRUE(rawHandler->rotationComputed);
  EXPECT_EQ(rawHandler->renderRotation, 2u);
  kwDelete_ImageWrapper(first);
  kwDelete_ImageWrapper(second);
  kwDelete_ImageWrapper(larger);
  delete rawHandler;
  delete rawBridge;
  [rawOnly release];
}

TEST_F(ObjCFrameEventsTest, AShortDelegateBufferIsGrownBeforeTheCopy) {
  recorder->rec->givenImageBuffer = [[NSMutableData alloc] initWithLength:2];
  kwImageWrapper* image = rgbaImage(2, 2, 1);
  handleImage(image, handler);
  EXPECT_EQ(recorder->rec->lastImageData, recorder->rec->givenImageBuffer);
  EXPECT_EQ([recorder->rec->givenImageBuffer length], 16u);
  EXPECT_EQ(recorder->rec->lastImage[15], 16);
  // A delegate that answers nil gets the binding's own object.
  [recorder->rec->givenImageBuffer release];
  recorder->rec->givenImageBuffer = nil;
  handleImage(image, handler);
  EXPECT_NE(recorder->rec->lastImageData, nil);
  EXPECT_EQ([recorder->rec->lastImageData length], 16u);
  const std::vector<std::string> expected = {"onGetImageBuffer:2x2x4", "onRawImageBuffer:2x2x4:16",
                                             "onGetImageBuffer:2x2x4", "onRawImageBuffer:2x2x4:16"};
  EXPECT_EQ(calls(), expected);
  kwDelete_ImageWrapper(image);
}

TEST_F(ObjCFrameEventsTest, ALargerDelegateBufferIsKept) {
  NSMutableData* given = [[NSMutableData alloc] initWithLength:64];
  memset([given mutableBytes], 0xee, 64);
  recorder->rec->givenImageBuffer = given;
  kwImageWrapper* image = rgbaImage(2, 2, 1);
  handleImage(image, handler);
  // The same object, still 64 bytes: the image in its first 16, the rest untouched.
  EXPECT_EQ(recorder->rec->lastImageData, given);
  EXPECT_EQ([given length], 64u);
  const unsigned char* bytes = static_cast<const unsigned char*>([given bytes]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], static_cast<unsigned char>(1 + i)) << i;
  for (int i = 16; i < 64; ++i) EXPECT_EQ(bytes[i], 0xee) << i;
  // The binding's own object after a delegate that answers nil is exactly as long as the image.
  recorder->rec->givenImageBuffer = nil;
  handleImage(image, handler);
  EXPECT_EQ([recorder->rec->lastImageData length], 16u);
  EXPECT_EQ([given length], 64u);
  [given release];
  kwDelete_ImageWrapper(image);
}

TEST_F(ObjCFrameEventsTest, DebugImagesUseTheirOwnSelectorsAndBuffer) {
  kwImageWrapper* image = rgbaImage(4, 1, 0);
  handleDebugImage(image, handler);
  EXPECT_EQ(handler->lastImageWidth, 4u);
  EXPECT_EQ(handler->lastImageHeight, 1u);
  const std::vector<std::string> expected = {"onGetDebugImageBuffer:4x1x4", "onRawDebugImageBuffer:4x1x4:16"};
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(handler->rawImageData, nil);
  kwDelete_ImageWrapper(image);
}

// The pose the delegate receives: (inverse of) the model-view matrix times the display rotation.
TEST_F(ObjCFrameEventsTest, ExtrinsicDataInvertedAndNot) {
  kwExtrinsicDataWrapper* pose = kwNew_ExtrinsicDataWrapper();
  const float t[3] = {0.5f, -1.0f, 2.0f};
  const float r[4] = {0.1f, 0.2f, 0.3f, 0.927362f};
  ASSERT_TRUE(kwExtrinsicDataWrapper_SetT(pose, t, 3));
  ASSERT_TRUE(kwExtrinsicDataWrapper_SetR(pose, r, 4));
  ASSERT_TRUE(kwExtrinsicDataWrapper_SetValid(pose, true));
  float modelView[16];
  ASSERT_TRUE(kwExtrinsicDataWrapper_GetModelViewMatrix(pose, modelView, 16));
  handler->deviceOrientation = 3;
  handler->getVideoRotation();
  const Eigen::Matrix4f mv = Eigen::Map<const Eigen::Matrix4f>(modelView);
  const Eigen::Matrix4f rotation = Eigen::Map<const Eigen::Matrix4f>(handler->displayRotation);

  float last[16];
  EXPECT_FALSE(handler->lastExtrinsic(last, nullptr));
  for (bool inverted : {true, false}) {
    SCOPED_TRACE(inverted);
    bridge->extrinsicInverted = inverted;
    handleExtrinsicData(pose, handler);
    const Eigen::Matrix4f expected = (inverted ? Eigen::Matrix4f(mv.inverse()) : mv) * rotation;
    const std::vector<float>& got = recorder->rec->floats["onExtrinsicData"];
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(got[i], expected.data()[i], 1e-5f) << i;
    }
    bool valid = false;
    ASSERT_TRUE(handler->lastExtrinsic(last, &valid));
    EXPECT_TRUE(valid);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(last[i], expected.data()[i], 1e-5f) << i;
    }
  }
  EXPECT_EQ(calls(), std::vector<std::string>({"onExtrinsicData:YES", "onExtrinsicData:YES"}));
  kwDelete_ExtrinsicDataWrapper(pose);
}

TEST_F(ObjCFrameEventsTest, IntrinsicDataGivesNumbersAndTheProjectionMatrix) {
  kwIntrinsicDataWrapper* intrinsic = kwNew_IntrinsicDataWrapper(640, 480, 0.9, 1.2, 0.51, 0.49, 0.0);
  ASSERT_NE(intrinsic, nullptr);
  handler->deviceOrientation = 0;
  handler->viewWidth = 640;
  handler->viewHeight = 480;
  handler->getVideoRotation();
  handleIntrinsicData(intrinsic, handler);
  EXPECT_EQ(calls(), std::vector<std::string>({"onIntrinsicDataWithWidth", "onIntrinsicData"}));
  EXPECT_EQ(recorder->rec->floats["onIntrinsicDataWithWidth"],
            std::vector<float>({640.0f, 480.0f, 0.51f, 0.49f, 0.9f, 1.2f}));
  float expected[16];
  ASSERT_TRUE(kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsic, 0.1f, 1000.0f, 640, 480, 0, 0, expected, 16));
  EXPECT_EQ(recorder->rec->floats["onIntrinsicData"], std::vector<float>(expected, expected + 16));
  kwDelete_IntrinsicDataWrapper(intrinsic);

  calls().clear();
  StreamCapture capture;
  handleIntrinsicData(nullptr, handler);
  // After the C interface's own warning about the null handle.
  EXPECT_NE(capture.err().find("Could not get model-view matrix\n"), std::string::npos) << capture.err();
  EXPECT_TRUE(calls().empty());
}

TEST_F(ObjCFrameEventsTest, TrackingStates) {
  StreamCapture capture;
  handleTrackingState("\"tracked\"\n", handler);
  handleTrackingState("{\"objects\":[{\"name\":\"a\"}]}", handler);
  handleTrackingState("[1]", handler);
  handleTrackingState(nullptr, handler);
  EXPECT_EQ(calls(), std::vector<std::string>({"onTrackingInformation:1", "onTrackingInformation:nil"}));
  EXPECT_EQ(capture.out(),
            "INTERNAL ERROR: No valid JSON in Tracking info:\"tracked\"\n\n"
            "INTERNAL ERROR: Deserialization of trackingState not possible:[1]\n");

  // Without onTrackingInformation: the text is not even parsed.
  const std::vector<std::string> nothing;
  KWPartialRecorder* none = [[KWPartialRecorder alloc] initWithSelectors:nothing];
  Worker* otherBridge = new Worker(none, nil);
  FrameEventHandler* other = new FrameEventHandler(none, nil, otherBridge);
  StreamCapture quiet;
  handleTrackingState("{", other);
  EXPECT_EQ(quiet.out(), "");
  delete other;
  delete otherBridge;
  [none release];
}

}  // namespace
