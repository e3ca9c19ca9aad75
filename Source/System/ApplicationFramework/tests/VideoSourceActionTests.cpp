#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "DataBases/KRVDataSet.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "ApplicationFramework/KRVURLParser.h"
#include "ApplicationFramework/KRVVideoManager.h"
#include "ApplicationFramework/KRVVideoSourceAction.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using KRV::Testing::CapturedLog;

// A stand-in source: opens and starts on request, fills RGB images with a
// 4 x 2 frame of the frame counter (or 0 x 0 while `emptyFrames` is set).
struct FakeState {
  // Counts the frames handed out, including empty ones. It sets the time stamp and the first
  // pixel, so tests can tell which frame they got.
  int frames = 0;
  int starts = 0;
  int stops = 0;
  bool emptyFrames = false;
  // Makes getImage return false before anything is counted or written.
  bool failFrames = false;
};
// Kept outside the source so that the counts survive when init replaces one source by another.
FakeState& state() {
  static FakeState s;
  return s;
}

class StandInVideo : public VideoBase {
 public:
  // The attribute holds a pointer to the member below, so it is valid only as long as this source
  // exists.
  void prepare() override { attributes.addPointerAttribute<int>("Gain", &gain, "gain of the stand-in"); }
  int gain = 3;
  void open(const URLParser&) override { opened = true; }
  void close() override { opened = false; }
  void start() override {
    ++state().starts;
    running = true;
  }
  void stop() override {
    ++state().stops;
    running = false;
  }
  bool getImage(const std::shared_ptr<Image>& image) override {
    if (state().failFrames) return false;
    // Only RGB images can be filled; any other type makes the call fail.
    auto rgb = std::dynamic_pointer_cast<ImageRGB>(image);
    if (!rgb) return false;
    ++state().frames;
    if (state().emptyFrames) {
      rgb->allocate(0, 0);
    } else {
      rgb->allocate(4, 2);
      // The frame number goes into the red value of the first pixel and would wrap after 255.
      rgb->getPixels()[0].r = static_cast<uint8_t>(state().frames);
    }
    // The first frame is stamped 101.0, the second 102.0.
    rgb->setTimeStamp(100.0 + state().frames);
    return true;
  }
};

void registerStandIn() {
  static std::once_flag once;
  std::call_once(once, [] { TypeFactory::registerType(makeTypeDescriptor<StandInVideo>("VideoStandIn", "VideoBase")); });
}

// Resets the shared state, so it has to run before the action opens its source.
ActionScope makeScope() {
  registerStandIn();
  state() = FakeState();
  ActionScope scope;
  scope.dataSet = std::make_shared<DataSet>();
  return scope;
}

}  // namespace

TEST(VideoSourceAction, ConstructionKeysAndAttributes) {
  std::unique_ptr<Action> created = TypeFactory::createAction("VideoSourceAction_RGB");
  ASSERT_NE(dynamic_cast<VideoSourceAction_RGB*>(created.get()), nullptr);
  VideoSourceAction_RGBA action;
  EXPECT_EQ(action.getName(), "VideoSourceAction");
  // Key 0 names the output image and has a default. Key 1 names the intrinsics and is empty by
  // default, which leaves them out.
  ASSERT_EQ(action.getKeys().size(), 2u);
  EXPECT_EQ(action.getKeys()[0].key, "VideoSourceImage");
  EXPECT_EQ(action.getKeys()[0].description, "image live, Image*, out");
  EXPECT_EQ(action.getKeys()[1].key, "");
  EXPECT_EQ(action.getKeys()[1].description, "intrinsic parameters to be modified, optional in/out");
  EXPECT_EQ(action.getAttributes().getAttributeS("source_url"), "unknow");
}

TEST(VideoSourceAction, ApplyWithoutASourceAndUnknownTypes) {
  ActionScope scope = makeScope();
  VideoSourceAction_RGB action;
  {
    CapturedLog log;
    // Before init there is no source; apply logs this and returns false instead of throwing.
    EXPECT_FALSE(action.apply(scope));
    EXPECT_NE(log.lines.find("VideoSourceAction::apply: VideoManager is not initialized!"), std::string::npos);
  }
  // No video-source type "unknow": init throws; the image stays created.
  EXPECT_THROW(action.init(scope), std::exception);
  EXPECT_FALSE(action.hasVideoManager());
  EXPECT_NE(scope.dataSet->get<ImageRGB>("VideoSourceImage"), nullptr);
  CapturedLog log;
  EXPECT_FALSE(action.apply(scope));
}

TEST(VideoSourceAction, FramesFillTheSameImageAndStampIntrinsics) {
  ActionScope scope = makeScope();
  auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
  scope.dataSet->set("intr", intrinsics);
  VideoSourceAction_RGB action;
  action.getAttributes().setAttributeS("source_url", "VideoStandIn://device=0");
  // Ties the action to the intrinsics stored above under the same name.
  action.setKey(1, "intr");
  ASSERT_TRUE(action.init(scope));
  ASSERT_TRUE(action.hasVideoManager());
  auto image = scope.dataSet->get<ImageRGB>("VideoSourceImage");
  ASSERT_NE(image, nullptr);
  // The data set and the action share one image object, so every reader of the data set sees the
  // new frame without a new lookup.
  EXPECT_EQ(image, action.getImage());

  {
    CapturedLog log;
    ASSERT_TRUE(action.apply(scope));
    EXPECT_EQ(image->getWidth(), 4u);
    EXPECT_EQ(image->getPixels()[0].r, 1);
    EXPECT_NE(log.lines.find("IntrinsicData not calibrated, using default parameters"), std::string::npos);
    // The intrinsics start uncalibrated. The first frame gives them default parameters with the
    // resolution of the image, and from then on they count as calibrated.
    EXPECT_TRUE(intrinsics->getIntrinsicData().getCalibrated());
    EXPECT_EQ(intrinsics->getIntrinsicData().getResolution().getWidth(), 4u);
    // Taken from the frame: 100 + 1.
    EXPECT_EQ(intrinsics->getTimeStamp(), 101.0);
    EXPECT_EQ(intrinsics->getName(), "intr");
  }
  {
    CapturedLog log;
    ASSERT_TRUE(action.apply(scope));
    EXPECT_EQ(log.lines.find("not calibrated"), std::string::npos) << "guessed once";
    // The time stamp follows each frame although the parameters are no longer touched.
    EXPECT_EQ(intrinsics->getTimeStamp(), 102.0);
    EXPECT_EQ(scope.dataSet->get<ImageRGB>("VideoSourceImage"), image);
  }
  // Intrinsics named but absent: a warning, and still true.
  scope.dataSet->erase("intr");
  {
    CapturedLog log;
    EXPECT_TRUE(action.apply(scope));
    EXPECT_NE(log.lines.find("VideoSourceAction: IntrinsicData 'intr' specified but not found\n"), std::string::npos);
  }
}

TEST(VideoSourceAction, ImageKeysAndFailedFrames) {
  ActionScope scope = makeScope();
  // Occupies the default image key with an image of another type.
  scope.dataSet->set("VideoSourceImage", std::make_shared<ImageGREY>());
  VideoSourceAction_RGB action;
  action.getAttributes().setAttributeS("source_url", "VideoStandIn://");
  ASSERT_TRUE(action.init(scope));
  // The action does not replace the grey image. It moves its own output to a new key by appending
  // "_0", so readers have to ask the action for the key in use.
  EXPECT_EQ(action.getKey(0), "VideoSourceImage_0");
  EXPECT_NE(scope.dataSet->get<ImageGREY>("VideoSourceImage"), nullptr);
  EXPECT_NE(scope.dataSet->get<ImageRGB>("VideoSourceImage_0"), nullptr);

  // The source reports success but delivers a 0 x 0 image, which the manager has to turn into a
  // failure.
  state().emptyFrames = true;
  {
    CapturedLog log;
    EXPECT_FALSE(action.apply(scope));
    EXPECT_NE(log.lines.find("VideoManager::getImage: Image has size 0. Returning nullptr.\n"), std::string::npos);
  }
  state().emptyFrames = false;
  // Now the source itself refuses, while it keeps running; this gives a different message.
  state().failFrames = true;
  {
    CapturedLog log;
    EXPECT_FALSE(action.apply(scope));
    EXPECT_NE(log.lines.find("Video is running but it was not possible to get an image from the video.\n"),
              std::string::npos);
  }
  state().failFrames = false;

  // Disabling stops the source; the next apply starts it again.
  const int starts = state().starts;
  action.setEnabled(false);
  EXPECT_FALSE(action.isEnabled());
  // The stop happens inside setEnabled, not on the next apply.
  EXPECT_EQ(state().stops, 1);
  // The action is still disabled here. apply does not check that flag, so it fetches a frame and
  // starts the source again to do so.
  EXPECT_TRUE(action.apply(scope));
  EXPECT_EQ(state().starts, starts + 1);

  // A re-init that fails leaves no source behind.
  action.getAttributes().setAttributeS("source_url", "NoSuchVideo://");
  EXPECT_THROW(action.init(scope), std::exception);
  // The earlier source is given up even though no new one could be made.
  EXPECT_FALSE(action.hasVideoManager());
  CapturedLog log;
  EXPECT_FALSE(action.apply(scope));
}

TEST(VideoSourceAction, ParamAttributesMirrorTheOpenSource) {
  ActionScope scope = makeScope();
  CapturedLog log;  // lookups of absent attributes warn
  VideoSourceAction_RGB action;
  action.getAttributes().setAttributeS("source_url", "VideoStandIn://");
  // The attribute exists only once init has opened a source that offers it.
  EXPECT_EQ(action.getAttributes().getAttribute("PARAMGain"), nullptr);
  ASSERT_TRUE(action.init(scope));
  auto* source = dynamic_cast<StandInVideo*>(action.getVideoManager()->getSource());
  ASSERT_NE(source, nullptr);
  // Attributes of the source appear on the action under the prefix "PARAM", with their value and
  // description.
  EXPECT_EQ(action.getAttributes().getAttributeS("PARAMGain"), "3");
  EXPECT_EQ(action.getAttributes().getAttributeDescription("PARAMGain"), "gain of the stand-in");
  ASSERT_TRUE(action.getAttributes().setAttributeS("PARAMGain", "7"));
  // Setting the mirrored attribute writes straight through to the member of the source.
  EXPECT_EQ(source->gain, 7);

  // A second init mirrors the new source only once.
  ASSERT_TRUE(action.init(scope));
  // The new source starts with its own default of 3; the 7 set on the old one is not carried over.
  EXPECT_EQ(action.getAttributes().getAttributeS("PARAMGain"), "3");
  // A second attribute of the same name would show up with the suffix ".0", so its absence proves
  // that the old mirror was removed first.
  EXPECT_EQ(action.getAttributes().getAttribute("PARAMGain.0"), nullptr);

  // A failed re-init leaves no attribute that reaches the destroyed source.
  action.getAttributes().setAttributeS("source_url", "NoSuchVideo://");
  EXPECT_THROW(action.init(scope), std::exception);
  EXPECT_EQ(action.getAttributes().getAttribute("PARAMGain"), nullptr);
}

TEST(VideoSourceAction, DisabledBeforeInitStillStartsAndAClosedSourceFailsUntilReopened) {
  ActionScope scope = makeScope();
  VideoSourceAction_RGB action;
  action.getAttributes().setAttributeS("source_url", "VideoStandIn://");
  // A template may disable the action before init; init opens and starts the source all the same.
  action.setEnabled(false);
  ASSERT_TRUE(action.init(scope));
  auto* source = dynamic_cast<StandInVideo*>(action.getVideoManager()->getSource());
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->isRunning());
  EXPECT_EQ(state().starts, 1);
  EXPECT_FALSE(action.isEnabled());

  // A source that reports itself closed gives no frame on any apply until init reopens it.
  source->close();
  // Two rounds show that a failed apply does not reopen the source as a side effect.
  for (int frame = 0; frame < 2; ++frame) {
    CapturedLog log;
    EXPECT_FALSE(action.apply(scope));
    EXPECT_NE(log.lines.find("ERROR: VideoManager::getImage: Could not get an image as the video could not be "
                             "started.\n"),
              std::string::npos)
        << log.lines;
  }
  // The manager fails before it asks the source for an image, so no frame was counted.
  EXPECT_EQ(state().frames, 0);
  // Creates a new source; the pointer taken above must not be used from here on.
  ASSERT_TRUE(action.init(scope));
  EXPECT_TRUE(action.apply(scope));
  EXPECT_EQ(state().frames, 1);
}
