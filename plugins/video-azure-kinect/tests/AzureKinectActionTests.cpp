// The depth camera's video-source action on the simulated device: its
// configuration rules, the conversions of each frame part with their buffer
// checks, the calibration and the failures with their messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "KQVideoSourceAzureKinectAction.h"
#include "SimulatedFolders.h"
#include "kwSDK.h"

namespace {

using KQ::VideoSourceAzureKinectAction;
namespace DC = KQ::DepthCamera;

// The SDK's ERROR lines while a test runs.
class LogRecorder {
 public:
  // The listener is registered with this object's address, and the destructor removes the same
  // pair, so no line is delivered to a recorder that has gone out of scope.
  LogRecorder() { kwAddLogListener(record, this); }
  ~LogRecorder() { kwRemoveLogListener(record, this); }
  // Returns a copy made under the lock, so a test can walk through the lines while another thread
  // is still logging.
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& text) {
    // Goes through errors() and takes no lock of its own; locking mutex_ here as well would lock
    // it twice on one thread, which std::mutex does not allow.
    for (const std::string& line : errors())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static void record(const char* text, void* self) {
    auto* recorder = static_cast<LogRecorder*>(self);
    std::lock_guard<std::mutex> lock(recorder->mutex_);
    // rfind with position 0 matches at the start of the line only, so a line of another level that
    // merely mentions ERROR is not kept.
    if (std::string(text).rfind("ERROR", 0) == 0) recorder->lines_.push_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The list is separated by colons: "synthetic:A:synthetic:B" gives units 0 and 1, and a folder
// path stands for one device. The variable stays set after a test, so a test that opens a device
// through it sets its own list first, before creating the action or node.
void useDevices(const std::string& list) { setenv("KW_SIMULATED_DEPTH_CAMERAS", list.c_str(), 1); }

// Starts from an empty data set, so whatever a test finds under a key was put there by its own
// action.
KRV::ActionScope newScope() { return KRV::ActionScope(std::make_shared<KRV::DataSet>(), nullptr); }

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding the text twice
// still counts once.
int count(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

// The defaults pass, which the first case shows with no attribute set. NV12 is refused with any
// resolution tried other than 720P, even OFF. The fourth case breaks two rules at the default
// frame rate and expects both messages before the closing one, so init must check all rules
// instead of stopping at the first; the fifth shows that 15FPS is slow enough for 3072P.
TEST(AzureKinectAction, ConfigurationRules) {
  useDevices("synthetic:A");
  const std::string nv12 = "Color format NV12 only works with color resolution 720P.";
  const std::string colourRate = "Color resolution 3072P does need a framerate less than 30FPS.";
  const std::string depthRate = "Depth mode WFOV_unbinned does need a framerate less than 30FPS.";
  const std::string invalid = "VideoSourceAzureKinectAction::init: Configuration invalid.";
  struct Case {
    std::vector<std::pair<const char*, const char*>> attributes;
    std::vector<std::string> messages;  // in order; empty: valid
  } cases[] = {
      {{}, {}},
      {{{"Color_resolution", "OFF"}}, {nv12, invalid}},
      {{{"Color_resolution", "1080P"}}, {nv12, invalid}},
      {{{"Color_format", "BGRA"}, {"Color_resolution", "3072P"}, {"Depth_mode", "WFOV_unbinned"}},
       {colourRate, depthRate, invalid}},
      {{{"Color_format", "BGRA"}, {"Color_resolution", "3072P"}, {"Framerate", "15FPS"}}, {}},
  };
  for (const Case& c : cases) {
    VideoSourceAzureKinectAction action;
    // A refused name or value would leave the default in place and the case would test something
    // else, so setting is asserted. The recorder is created afterwards and sees only what init
    // logs.
    for (const auto& [name, value] : c.attributes) ASSERT_TRUE(action.getAttributes().setAttributeS(name, value)) << name;
    LogRecorder log;
    const bool ok = action.init(newScope());
    EXPECT_EQ(ok, c.messages.empty());
    std::vector<std::string> errors = log.errors();
    // Must be an ASSERT: the loop below indexes c.messages by the position in errors, so the two
    // lengths have to agree.
    ASSERT_EQ(errors.size(), c.messages.size());
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_NE(errors[i].find(c.messages[i]), std::string::npos) << errors[i];
  }
}

// Each format gets a fresh action, whose camera start begins again with the first frame, so both
// can be compared with frame00000.png. Exact equality is possible because PNG is lossless and the
// expected image goes through the same OpenCV conversions.
TEST(AzureKinectAction, Nv12AndBgraFramesEqualOpenCvsConversion) {
  KQTest::FolderOptions options;
  options.frames = 2;
  const std::string folder = KQTest::writeDeviceFolder(options);
  useDevices(folder);
  cv::Mat bgr = cv::imread(folder + "/colour/frame00000.png", cv::IMREAD_COLOR);
  for (const char* format : {"NV12 (native format but only 720P)", "BGRA"}) {
    VideoSourceAzureKinectAction action;  // NV12 is the default (its name is no single word)
    if (std::string(format) == "BGRA") ASSERT_TRUE(action.getAttributes().setAttributeS("Color_format", format));
    KRV::ActionScope scope = newScope();
    ASSERT_TRUE(action.apply(scope));
    auto image = scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGB");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getWidth(), 1280u);
    ASSERT_EQ(image->getHeight(), 720u);
    // The same conversion on a packed copy of what the device hands out.
    cv::Mat expected;
    if (std::string(format) == "BGRA") {
      cv::cvtColor(bgr, expected, cv::COLOR_BGR2RGB);
    } else {
      // NV12 has 720 rows of luma followed by 360 rows of interleaved chroma, hence 1080 rows of
      // 1280 bytes. OpenCV offers I420, which holds the same samples with U and V in separate
      // planes, so the chroma is rearranged by hand.
      cv::Mat i420, nv12(1080, 1280, CV_8UC1);
      cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
      i420.rowRange(0, 720).copyTo(nv12.rowRange(0, 720));
      const uint8_t* u = i420.ptr(720);
      // The U plane takes 640 * 360 = 230400 bytes, that is 180 rows of the matrix, and V follows
      // directly. This relies on i420 being one continuous block, as a matrix newly allocated by
      // cvtColor is.
      const uint8_t* v = u + 640 * 360;
      for (int r = 0; r < 360; ++r)
        for (int c = 0; c < 640; ++c) {
          // For example r = 1, c = 2 reads sample 642 of each plane and writes U to row 721,
          // column 4, and V to column 5 beside it.
          nv12.at<uint8_t>(720 + r, 2 * c) = u[r * 640 + c];
          nv12.at<uint8_t>(720 + r, 2 * c + 1) = v[r * 640 + c];
        }
      cv::cvtColor(nv12, expected, cv::COLOR_YUV2RGB_NV12);
    }
    // Wraps the image's memory without copying, as 1280 * 3 bytes a row with no padding, so image
    // must stay alive while got is used. A maximum norm of 0 means that not one byte differs.
    cv::Mat got(720, 1280, CV_8UC3, image->getData());
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0) << format;
  }
}

// The depth frames of the test folder hold a gradient in millimetres, which makes a value tell
// where it came from: a row read with the wrong stride or a wrong scale shows up at once.
TEST(AzureKinectAction, DepthInMetresAndInfraredRowsWithTheirStride) {
  KQTest::FolderOptions options;
  const std::string folder = KQTest::writeDeviceFolder(options);
  useDevices(folder);
  VideoSourceAzureKinectAction action;
  KRV::ActionScope scope = newScope();
  ASSERT_TRUE(action.apply(scope));
  auto depth = scope.dataSet->get<KRV::ImageZBuffer>("CurrentImageDepth");
  auto infrared = scope.dataSet->get<KRV::ImageGREY16>("CurrentImageInfrared");
  ASSERT_TRUE(depth && infrared);
  ASSERT_EQ(depth->getWidth(), 640u);
  const float* d = static_cast<const float*>(depth->getData());
  EXPECT_FLOAT_EQ(d[0], 1.0f);
  EXPECT_FLOAT_EQ(d[234], 1.234f);  // 1000 + 234 mm at (234, 0)
  // Column 7 of row 5 holds 1000 + 7 + 5 = 1012 mm, so 1.012 m is expected. Unlike the two checks
  // in row 0, this one depends on where the rows start.
  EXPECT_FLOAT_EQ(d[5 * 640 + 7], (1000 + 12) * 0.001f);
  // The values are linear depths: the image's reader gives them back as metres.
  EXPECT_EQ(depth->getFormat(), KRV::LINEAR_DEPTH);
  EXPECT_NEAR(depth->getDepth(234u), 1.234, 1e-6);
  // IMREAD_UNCHANGED keeps the 16-bit grey samples; the default flag would turn them into 8-bit
  // colour and the comparison would be meaningless.
  cv::Mat source = cv::imread(folder + "/ir/frame00000.png", cv::IMREAD_UNCHANGED);
  cv::Mat got(576, 640, CV_16UC1, infrared->getData());
  EXPECT_EQ(cv::norm(got, source, cv::NORM_INF), 0.0);
}

// Reads the three calibration objects after one frame, then damages one of them to see whether a
// later frame writes it again.
TEST(AzureKinectAction, CalibrationReachesItsKeysEveryFrame) {
  useDevices(KQTest::writeDeviceFolder(KQTest::FolderOptions()));
  VideoSourceAzureKinectAction action;
  KRV::ActionScope scope = newScope();
  ASSERT_TRUE(action.apply(scope));
  auto colour = scope.dataSet->get<KRV::IntrinsicDataPerspective>("IntrinsicData");
  auto depth = scope.dataSet->get<KRV::IntrinsicDataPerspective>("IntrinsicDataDepth");
  auto transform = scope.dataSet->get<KRV::ExtrinsicData>("ExtrinsicDepthFromColor");
  ASSERT_TRUE(colour && depth && transform);
  EXPECT_EQ(colour->getIntrinsicData().getWidth(), 1280u);
  EXPECT_NEAR(colour->getIntrinsicData().getFxNorm(), 0.47 * 1280 / 1280, 1e-6);
  // fy is divided by the height, not the width: 0.79 * 640 = 505.6 pixels over 576 rows gives
  // about 0.8778. The depth image is not square, so using the wrong side would fail here.
  EXPECT_NEAR(depth->getIntrinsicData().getFyNorm(), 0.79 * 640 / 576, 1e-6);
  EXPECT_TRUE(colour->getIntrinsicData().getCalibrated());
  const KRV::ExtrinsicData::Vector3 t = transform->getT();
  // The device gives -32 and 4 millimetres, and the data set holds metres.
  EXPECT_NEAR(t[0], -0.032, 1e-7);
  EXPECT_NEAR(t[2], 0.004, 1e-7);
  // Overwritten objects are restored by the next frame.
  *colour = KRV::IntrinsicData();
  ASSERT_TRUE(action.apply(scope));
  // Fetched again from the data set, so the check holds whether apply refills the existing object
  // or stores a new one under the key.
  EXPECT_EQ(scope.dataSet->get<KRV::IntrinsicDataPerspective>("IntrinsicData")->getIntrinsicData().getWidth(), 1280u);
}

// apply() runs the initialisation itself when it is needed, so messages of init appear without a
// call to init. Each switch breaks one step, from opening the device to fetching a capture, and
// the message shows how far the action got.
TEST(AzureKinectAction, FailuresAndTheirMessages) {
  struct Case {
    const char* switchName;  // member of "fail"; null: no device at all
    const char* message;
  } cases[] = {
      {nullptr, "VideoSourceAzureKinectAction::init: No K4A devices found"},
      {"open", "VideoSourceAzureKinectAction::init: Failed to open device"},
      {"start", "VideoSourceAzureKinectAction::init: Failed to start device"},
      {"calibration", "VideoSourceAzureKinectAction::init: Failed to retriev calibration from device"},
      {"capture", "VideoSourceAzureKinectAction::apply: Failed to get capture"},
  };
  for (const Case& c : cases) {
    if (c.switchName) {
      KQTest::FolderOptions options;
      // Becomes {"fail": {"open": true}} for the first switch, which writeDeviceFolder puts into
      // the device's description.
      options.extra["fail"][c.switchName] = true;
      useDevices(KQTest::writeDeviceFolder(options));
    } else {
      // An empty list stands for a machine with no camera.
      useDevices("");
    }
    VideoSourceAzureKinectAction action;
    LogRecorder log;
    EXPECT_FALSE(action.apply(newScope()));
    EXPECT_TRUE(log.contains(c.message)) << c.message;
  }
}

// With one frame and no loop, the second apply finds nothing to deliver. It must report the
// timeout and return false, yet still write the calibration and leave the last image alone.
TEST(AzureKinectAction, TimeoutKeepsImagesAndRefreshesTheCalibration) {
  KQTest::FolderOptions options;
  options.frames = 1;
  options.loop = false;
  useDevices(KQTest::writeDeviceFolder(options));
  VideoSourceAzureKinectAction action;
  KRV::ActionScope scope = newScope();
  ASSERT_TRUE(action.apply(scope));
  auto image = scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGB");
  // The bytes are copied because image is the object in the data set: comparing it with itself
  // after the second apply could not reveal a change.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(image->getData()),
                                    static_cast<uint8_t*>(image->getData()) + 1280 * 720 * 3);
  // Erased so that finding the keys again proves that the failed apply wrote them; otherwise the
  // objects of the first apply would satisfy the checks.
  for (const char* key : {"IntrinsicData", "IntrinsicDataDepth", "ExtrinsicDepthFromColor"}) scope.dataSet->erase(key);
  LogRecorder log;
  EXPECT_FALSE(action.apply(scope));
  EXPECT_TRUE(log.contains("VideoSourceAzureKinectAction::apply: Timeout"));
  auto colour = scope.dataSet->get<KRV::IntrinsicDataPerspective>("IntrinsicData");
  auto depth = scope.dataSet->get<KRV::IntrinsicDataPerspective>("IntrinsicDataDepth");
  auto transform = scope.dataSet->get<KRV::ExtrinsicData>("ExtrinsicDepthFromColor");
  ASSERT_TRUE(colour && depth && transform);
  EXPECT_EQ(colour->getIntrinsicData().getWidth(), 1280u);
  EXPECT_EQ(depth->getIntrinsicData().getWidth(), 640u);
  EXPECT_NEAR(transform->getT()[0], -0.032, 1e-7);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), static_cast<uint8_t*>(image->getData())));
}

// Each defect makes a part's stride or size disagree with its pixels. One bad part does not stop
// the others or fail the frame: apply still returns true, and three lines are expected, one per
// part.
TEST(AzureKinectAction, BuffersThatDoNotHoldTheirPixelsAreSkipped) {
  KQTest::FolderOptions options;
  options.extra["defects"]["colourStride"] = true;
  options.extra["defects"]["depthSize"] = true;
  options.extra["defects"]["infraredSize"] = true;
  useDevices(KQTest::writeDeviceFolder(options));
  VideoSourceAzureKinectAction action;
  KRV::ActionScope scope = newScope();
  LogRecorder log;
  ASSERT_TRUE(action.apply(scope));
  EXPECT_EQ(count(log.errors(), "buffer does not hold its pixels"), 3);
  // The images keep what they held before: still empty.
  EXPECT_EQ(scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGB")->getWidth(), 0u);
  EXPECT_EQ(scope.dataSet->get<KRV::ImageZBuffer>("CurrentImageDepth")->getWidth(), 0u);
  EXPECT_EQ(scope.dataSet->get<KRV::ImageGREY16>("CurrentImageInfrared")->getWidth(), 0u);
}

// "Unit" does not count as a configuration change, so setting it alone leaves the running camera
// as it is. Format and resolution do count, and the next apply takes them over and remembers them,
// after which configurationChanged() is false again.
TEST(AzureKinectAction, ChangedAttributesRestartTheCameraUnitDoesNot) {
  useDevices("synthetic:A:synthetic:B");
  VideoSourceAzureKinectAction action;
  KRV::ActionScope scope = newScope();
  ASSERT_TRUE(action.apply(scope));
  EXPECT_FALSE(action.configurationChanged());
  ASSERT_TRUE(action.getAttributes().setAttributeS("Unit", "1"));
  EXPECT_FALSE(action.configurationChanged());
  // Format and resolution are changed together because NV12 would be refused with 1080P.
  ASSERT_TRUE(action.getAttributes().setAttributeS("Color_format", "BGRA"));
  ASSERT_TRUE(action.getAttributes().setAttributeS("Color_resolution", "1080P"));
  EXPECT_TRUE(action.configurationChanged());
  ASSERT_TRUE(action.apply(scope));
  EXPECT_EQ(scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGB")->getWidth(), 1920u);
  EXPECT_FALSE(action.configurationChanged());
}

// A restart is seen in the frames: the synthetic gradient moves a pixel a
// frame from the start of the cameras. The second device cannot be opened,
// so a re-open of "Unit" 1 would fail the apply.
TEST(AzureKinectAction, FramerateRestartsTheCamerasOnTheDeviceKeptOpen) {
  KQTest::FolderOptions unopenable;
  unopenable.extra["fail"]["open"] = true;
  // Unit 0 is the synthetic camera A and unit 1 is the folder whose open fails.
  useDevices("synthetic:A:" + KQTest::writeDeviceFolder(unopenable));
  VideoSourceAzureKinectAction action;
  KRV::ActionScope scope = newScope();
  // Returns a copy of the pixels, since a later apply may write into the same image object.
  const auto pixels = [&] {
    auto image = scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGB");
    const uint8_t* data = static_cast<const uint8_t*>(image->getData());
    return std::vector<uint8_t>(data, data + image->getWidth() * image->getHeight() * 3);
  };
  ASSERT_TRUE(action.apply(scope));
  const std::vector<uint8_t> first = pixels();
  ASSERT_TRUE(action.apply(scope));
  // Guards the check after the restart: if the picture stood still, equal pixels would say nothing
  // about a restart.
  ASSERT_NE(pixels(), first) << "the synthetic frames move";
  LogRecorder log;
  ASSERT_TRUE(action.getAttributes().setAttributeS("Unit", "1"));
  // The frame rate is what triggers the restart; the unit set just above is there to show that it
  // is not followed.
  ASSERT_TRUE(action.getAttributes().setAttributeS("Framerate", "15FPS"));
  EXPECT_TRUE(action.configurationChanged());
  ASSERT_TRUE(action.apply(scope));
  // The first apply shows frame 0 and the second frame 1. After the restart the third shows frame
  // 0 again, where cameras left running would show frame 2.
  EXPECT_EQ(pixels(), first) << "the cameras were not restarted";
  EXPECT_FALSE(action.configurationChanged());
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// After a failed start the action is not initialised: the next apply starts
// the cameras again, on the device it keeps open.
TEST(AzureKinectAction, AFailedStartIsTriedAgainAtTheNextApply) {
  const std::string message = "VideoSourceAzureKinectAction::init: Failed to start device";
  // Json::Value keeps the count 1 apart from the switch true. With a count of 2, applies 0 and 1
  // fail with one message each and apply 2 succeeds, hence {false, false, true} and 2 messages.
  struct Case {
    Json::Value failStart;  // true: every start fails; a count: the first ones
    bool results[3];
    int messages;
  } cases[] = {{1, {false, true, true}, 1}, {2, {false, false, true}, 2}, {true, {false, false, false}, 3}};
  for (const Case& c : cases) {
    KQTest::FolderOptions options;
    options.extra["fail"]["start"] = c.failStart;
    useDevices(KQTest::writeDeviceFolder(options));
    VideoSourceAzureKinectAction action;
    KRV::ActionScope scope = newScope();
    LogRecorder log;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(action.apply(scope), c.results[i]) << c.failStart.toStyledString() << " apply " << i;
    EXPECT_EQ(count(log.errors(), message), c.messages) << c.failStart.toStyledString();
    EXPECT_EQ(count(log.errors(), "Failed to open device"), 0);
    // Looked at only where the last apply succeeded, as a device that never starts delivers no
    // frame.
    if (c.results[2]) EXPECT_EQ(scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGB")->getWidth(), 1280u);
  }
}

// Feeds the action's handler through the backend without opening a device. The text naming the
// depth engine is turned into one ERROR with advice for the user; the other message, though sent
// at the same level, must add no ERROR line.
TEST(AzureKinectAction, DepthEngineMessageThroughTheHandlerHook) {
  LogRecorder log;
  DC::backend().setDebugMessageHandler(VideoSourceAzureKinectAction::azureKinectDebugMessageHandler, nullptr,
                                       DC::LevelError);
  DC::Backend::emitDebugMessage(DC::LevelError, "depth.c", 1, "Failed to load DLL depthengine_2_0 (x)");
  DC::Backend::emitDebugMessage(DC::LevelError, "depth.c", 2, "something else");
  // The handler belongs to the shared backend, so it is taken off again and does not act in later
  // tests.
  DC::backend().setDebugMessageHandler(nullptr, nullptr, DC::LevelError);
  const std::vector<std::string> errors = log.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Can not load depthengine_2_0.dll! Ensure it is located next to k4a.dll."), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------
// The device node, with the action registered as the plug-in registers it.

#include "Actions/KRVActionPipe.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/KRVCalibratedImage.h"
#include "KQDeviceAzureKinect_v1.h"

namespace {

// As the plug-in's registerAllTypes does.
void registerPluginTypes() {
  // The types are looked up by these names when a node is loaded, so this must run first. Each
  // node test calls it itself and can therefore run alone; registering a name again must be
  // harmless for the same reason.
  KRV::TypeFactory::registerType(
      KRV::makeTypeDescriptor<KQ::DeviceAzureKinect_v1>("DeviceAzureKinect_v1", "PipelineInterface"));
  KRV::TypeFactory::registerType(
      KRV::makeTypeDescriptor<VideoSourceAzureKinectAction>("VideoSourceAzureKinectAction", "Action"));
}

// Before load the getters return null instead of failing. Afterwards each call of
// getCalibratedDepthImage() makes a new wrapper, but the wrappers hold the same depth image, so
// asking repeatedly copies no pixels and a change to that image is seen through all of them.
TEST(AzureKinectNode, CalibratedDepthImagesShareTheDepthImage) {
  registerPluginTypes();
  useDevices("synthetic:000444");
  KQ::DeviceAzureKinect_v1 node;
  EXPECT_FALSE(node.getImage());
  EXPECT_FALSE(node.getCalibratedDepthImage());
  EXPECT_FALSE(node.getExtrinsicSLAM());
  node.load(Json::Value());
  ASSERT_TRUE(node.apply());
  auto first = node.getCalibratedDepthImage(), second = node.getCalibratedDepthImage();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getImage(), second->getImage());
  EXPECT_EQ(first->getImage(), node.getImageDepth());
  EXPECT_EQ(first->getIntrinsic().getWidth(), 640u);
  EXPECT_NEAR(first->getImageFromDeviceTransform().getT()[0], -0.032, 1e-7);
  std::string value;
  KRV::InitIssueList issues;
  // The node has no torch attribute: reading and setting it are both refused through the return
  // value, without an exception.
  EXPECT_FALSE(node.getAttribute("enableTorch", &value));
  EXPECT_FALSE(node.setAttribute("enableTorch", "1", issues));
  // The two getters differ on purpose in what they promise here: no extrinsic data is offered,
  // while the SLAM extrinsic is present and valid once a frame has been applied.
  EXPECT_FALSE(node.getExtrinsicData());
  EXPECT_TRUE(node.getExtrinsicSLAM()->isValid());
}

// Without a "deviceID" (or with null) the node names the default camera and
// its video source opens unit 0.
TEST(AzureKinectNode, WithoutDeviceIDTheDefaultCameraAtUnitZero) {
  registerPluginTypes();
  useDevices("synthetic:000444:synthetic:000555");
  // Differs from plain Json::Value(), which has no members at all: here the member exists and
  // holds null. A loader that only asks whether "deviceID" is present would treat the two
  // differently.
  Json::Value withNull;
  withNull["deviceID"] = Json::Value();
  for (const Json::Value& parameters : {Json::Value(), withNull}) {
    KQ::DeviceAzureKinect_v1 node;
    node.load(parameters);
    ASSERT_TRUE(node.getDeviceInfo());
    // Two cameras are listed, so a serial number could have been picked; the expected name is the
    // fixed default one instead.
    EXPECT_EQ(node.getDeviceInfo()->deviceID, "AzureKinectDefault");
    EXPECT_EQ(node.getDeviceInfo()->cameraName, "AzureKinectDefault");
    auto source = node.getActionScope().actionPipe->find("VideoSourceAzureKinectAction");
    // Stops the test if the action is not in the pipe, since the next line goes through the
    // pointer.
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getAttributes().getAttributeS("Unit"), "0");
  }
}

// Runs the same checks with the option off and on. The two steps and the two "Dist" images exist
// exactly when it is on, while the usual colour and depth images are there in both cases, so their
// users need not know the setting.
TEST(AzureKinectNode, UndistortAddsTheUndistortionSteps) {
  registerPluginTypes();
  useDevices("synthetic:000444");
  for (const bool undistort : {false, true}) {
    KQ::DeviceAzureKinect_v1 node;
    Json::Value parameters;
    parameters["undistort"] = undistort;
    node.load(parameters);
    ASSERT_TRUE(node.apply());
    const KRV::ActionScope& scope = node.getActionScope();
    // The cast turns the found pointer into a bool, so that one comparison covers both "present"
    // and "absent".
    EXPECT_EQ(static_cast<bool>(scope.actionPipe->find("ImageUndistortOCVAction")), undistort);
    EXPECT_EQ(static_cast<bool>(scope.actionPipe->find("ImageUndistortOCVActiontDepth")), undistort);
    EXPECT_EQ(static_cast<bool>(scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGBDist")), undistort);
    EXPECT_EQ(static_cast<bool>(scope.dataSet->get<KRV::ImageZBuffer>("CurrentImageDepthDist")), undistort);
    EXPECT_TRUE(scope.dataSet->get<KRV::ImageRGB>("CurrentImageRGB"));
    EXPECT_TRUE(node.getImageDepth());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The calibration conversions and the device description reader.

#include "KQFrameHeader.h"
#include "KQSimulatedDepthCamera.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"
#include "Math/KRVRotationFunctions.h"

namespace {

// The values are compared exactly, not within a tolerance: the division must be done in float and
// the quotient widened afterwards. Dividing in double would give other last digits and fail.
TEST(AzureKinectCalibration, IntrinsicsAreNormalisedInSinglePrecisionWithTheirCoefficients) {
  DC::CameraCalibration camera;
  camera.width = 1280;
  camera.height = 720;
  camera.fx = 605.3f;
  camera.fy = 604.9f;
  camera.cx = 638.1f;
  camera.cy = 367.7f;
  // Eight different values, so that any two coefficients exchanged on the way are noticed. They
  // are numbered in the order k1, k2, p1, p2, k3 to k6, which the constructor below takes and
  // which OpenCV uses too.
  camera.k1 = 1, camera.k2 = 2, camera.p1 = 3, camera.p2 = 4, camera.k3 = 5, camera.k4 = 6, camera.k5 = 7,
  camera.k6 = 8;
  const KRV::IntrinsicData k = VideoSourceAzureKinectAction::makeAzureKinectIntrinsics(camera);
  EXPECT_EQ(k.getFxNorm(), static_cast<double>(605.3f / 1280.0f));
  EXPECT_EQ(k.getFyNorm(), static_cast<double>(604.9f / 720.0f));
  EXPECT_EQ(k.getCxNorm(), static_cast<double>(638.1f / 1280.0f));
  EXPECT_EQ(k.getCyNorm(), static_cast<double>(367.7f / 720.0f));
  EXPECT_TRUE(k.getCalibrated());
  const KRV::LensDistortionPerspective& d = k.getDistortionParameters();
  EXPECT_EQ(d, KRV::LensDistortionPerspective(1, 2, 3, 4, 5, 6, 7, 8));
}

// Compares the transform with the plain formula R * p + t on a few points, which checks the
// rotation's direction, the order of its values and the unit of the translation together.
TEST(AzureKinectCalibration, TransformMapsColourIntoDepthCoordinates) {
  // 6 degrees about y and (-32, -2, 4) mm.
  const double angle = 6.0 * 3.14159265358979323846 / 180.0;
  DC::Extrinsics e;
  // Row by row, as the device's extrinsics are stored. The rotation is not symmetric, so reading
  // it by columns would turn the other way.
  const float r[9] = {float(std::cos(angle)), 0, float(std::sin(angle)), 0, 1, 0, float(-std::sin(angle)), 0,
                      float(std::cos(angle))};
  std::copy(r, r + 9, e.rotation);
  e.translation[0] = -32, e.translation[1] = -2, e.translation[2] = 4;
  const KRV::ExtrinsicData t = VideoSourceAzureKinectAction::makeAzureKinectTransform(e);
  // The rotation is built from single-precision numbers, so it must be normalised to reach this
  // tolerance.
  EXPECT_NEAR(t.getR().norm(), 1.0, 1e-12);
  const double points[3][3] = {{0, 0, 1}, {0.2, -0.1, 0.8}, {-0.5, 0.3, 2.0}};
  const auto& R = t.getRotationMatrix();
  for (const auto& p : points) {
    for (int row = 0; row < 3; ++row) {
      // Points are in metres, so the translation is scaled by 0.001. For (0, 0, 1) the expected x
      // is -0.032 + sin 6° = 0.0725; a transposed rotation would give -0.032 - 0.1045 = -0.1365.
      double expected = e.translation[row] * 0.001, got = t.getT()[row];
      for (int c = 0; c < 3; ++c) {
        expected += r[3 * row + c] * p[c];
        got += R(row, c) * p[c];
      }
      EXPECT_NEAR(got, expected, 1e-6);
    }
  }
}

// Starts from one description that is accepted and changes a single thing in most cases, so a
// refusal can be put down to that change. The sides are tried just outside their range, at 0 and
// 16385.
TEST(AzureKinectSimulatedDevice, DescriptionsOutsideTheLimitsAreRefused) {
  const std::string camera = R"({"width": 64, "height": 48, "fx": 50, "fy": 50})";
  // Only the colour camera varies; the depth camera is always the valid one.
  const auto mode = [&](const std::string& colour) {
    return R"({"calibrations": [{"depthMode": 2, "colourResolution": 1, "colour": )" + colour +
           R"(, "depth": )" + camera + "}]}";
  };
  // insert(1, ...) places the "fail" member directly after the opening brace. A start count of 3
  // is accepted, while 1001 and a string are refused. The last text is one byte longer than the
  // limit.
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {mode(camera), true},
      {mode(camera).insert(1, R"("fail": {"start": 3}, )"), true},
      {mode(camera).insert(1, R"("fail": {"start": 1001}, )"), false},
      {mode(camera).insert(1, R"("fail": {"start": "once"}, )"), false},
      {mode(R"({"width": 0, "height": 48, "fx": 50, "fy": 50})"), false},
      {mode(R"({"width": 16385, "height": 48, "fx": 50, "fy": 50})"), false},
      {mode(R"({"width": 64, "height": 48, "fx": 0, "fy": 50})"), false},
      {R"({"calibrations": []})", false},
      {R"({"calibrations": [1]})", false},
      {std::string(64, '[') + std::string(64, ']'), false},
      {R"({"calibrations": 5, "serialNumber": 3})", false},
      {"not json", false},
      {std::string(DC::kMaxDescriptionBytes + 1, ' '), false},
  };
  for (const Case& c : cases) {
    DC::SimulatedDescription description;
    std::string error;
    // The text is cut to 80 characters for the failure output, since one of the cases is longer
    // than the size limit.
    EXPECT_EQ(DC::parseSimulatedDescription(c.text, &description, &error), c.accepted) << c.text.substr(0, 80);
    // A refusal must come with a message, and an accepted text must leave error empty.
    EXPECT_EQ(error.empty(), c.accepted) << error;
  }
}

// The first 33 bytes of a PNG file: signature and image header chunk (its
// checksum is not read).
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
  // The 16 bytes here are the signature, the chunk length 13 and the chunk type; width and height
  // add 8 and the loop below 9, which makes 33.
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores numbers with the highest byte first: a width of 640 becomes 0, 0, 2, 128.
  for (const uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
  for (const uint8_t b : {bitDepth, colourType, uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0),
                          uint8_t(0)})
    bytes.push_back(b);
  return bytes;
}

TEST(AzureKinectSimulatedDevice, FrameHeadersOutsideTheLimitsAreRefused) {
  using DC::FrameKind;
  std::vector<uint8_t> badSignature = pngHeader(64, 48, 8, 2), badChunk = pngHeader(64, 48, 8, 2);
  badSignature[1] = 'J';
  // Changes the low byte of the chunk length, so the header chunk claims 12 bytes instead of 13
  // while its type is still right.
  badChunk[11] = 12;
  std::vector<uint8_t> cut = pngHeader(64, 48, 8, 2);
  // One byte short of what the reader needs, to test the boundary of its length check.
  cut.resize(DC::kFrameHeaderBytes - 1);
  // The kind decides what is allowed: a 16-bit grey file is accepted for both kinds, an 8-bit one
  // only as colour. A height of 2^31 would become negative in a signed 32-bit integer and slip
  // past a check of the upper limit alone.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    FrameKind kind;
    bool accepted;
  } cases[] = {
      {"8-bit RGB colour", pngHeader(64, 48, 8, 2), FrameKind::Colour, true},
      {"16-bit grey depth", pngHeader(640, 576, 16, 0), FrameKind::Grey16, true},
      {"16-bit grey as colour", pngHeader(640, 576, 16, 0), FrameKind::Colour, true},
      {"largest sides", pngHeader(16384, 16384, 8, 6), FrameKind::Colour, true},
      {"8-bit RGB depth", pngHeader(640, 576, 8, 2), FrameKind::Grey16, false},
      {"8-bit grey depth", pngHeader(640, 576, 8, 0), FrameKind::Grey16, false},
      {"zero width", pngHeader(0, 48, 8, 2), FrameKind::Colour, false},
      {"width past the limit", pngHeader(16385, 48, 8, 2), FrameKind::Colour, false},
      {"height of 2^31", pngHeader(64, 0x80000000u, 16, 0), FrameKind::Grey16, false},
      {"16-bit palette", pngHeader(64, 48, 16, 3), FrameKind::Colour, false},
      {"unknown colour type", pngHeader(64, 48, 8, 5), FrameKind::Colour, false},
      {"no PNG signature", badSignature, FrameKind::Colour, false},
      {"no image header first", badChunk, FrameKind::Colour, false},
      {"cut before the colour type", cut, FrameKind::Colour, false},
      {"nothing", {}, FrameKind::Colour, false},
  };
  for (const Case& c : cases) {
    DC::FrameHeader header;
    std::string error;
    // For the case without bytes data() may be null, so the reader has to check the size before it
    // touches the data.
    EXPECT_EQ(DC::readFrameHeader(c.bytes.data(), c.bytes.size(), c.kind, &header, &error), c.accepted) << c.name;
    EXPECT_EQ(error.empty(), c.accepted) << c.name << ": " << error;
    // The product fits an int even for the largest sides: 16384 * 16384 = 268435456.
    if (c.accepted) EXPECT_GT(header.width * header.height, 0) << c.name;
  }
}

// The context is the vector given at registration, so that vector must live until the handler is
// removed.
void keepMessage(void* context, int, const char*, int, const char* message) {
  static_cast<std::vector<std::string>*>(context)->push_back(message);
}

// A frame whose header claims sides past the limit fails its capture before
// the decoder reserves memory for it; so does a depth frame of 8 bits.
TEST(AzureKinectSimulatedDevice, CapturesOfFramesWithBadHeadersFail) {
  KQTest::FolderOptions options;
  options.frames = 1;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
    const char* message;
  } cases[] = {
      {"a huge depth frame",
       [](const std::string& path) {
         // The file consists of these 33 bytes only, yet it claims 100000 * 100000 pixels of 16
         // bits, about 20 GB.
         const std::vector<uint8_t> bytes = pngHeader(100000, 100000, 16, 0);
         std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
       },
       "the frame's sides must be from 1 to 16384 pixels"},
      {"an 8-bit depth frame",
       [](const std::string& path) { cv::imwrite(path, cv::Mat(576, 640, CV_8UC1, cv::Scalar(7))); },
       "depth and infrared frames must be 16-bit grey"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that one spoiled frame does not carry over into the next
    // case.
    const std::string folder = KQTest::writeDeviceFolder(options);
    c.spoil(folder + "/depth/frame00000.png");
    std::unique_ptr<DC::Backend> devices = DC::makeSimulatedBackend(folder);
    std::unique_ptr<DC::Device> device;
    ASSERT_EQ(devices->open(0, &device), DC::Succeeded) << c.name;
    // Both cameras are switched on, but only the depth frame is spoiled: one bad part is enough to
    // fail the whole capture.
    DC::Configuration configuration = DC::disableAllConfiguration();
    configuration.colourFormat = DC::FormatNv12;
    configuration.colourResolution = DC::Res720P;
    configuration.depthMode = DC::NfovUnbinned;
    // Starting must still succeed, which shows that a bad frame is found when it is captured and
    // not before.
    ASSERT_EQ(device->startCameras(configuration), DC::Succeeded) << c.name;
    std::vector<std::string> messages;
    devices->setDebugMessageHandler(keepMessage, &messages, DC::LevelError);
    std::unique_ptr<DC::Capture> capture;
    EXPECT_EQ(device->capture(0, &capture), DC::CaptureFailed) << c.name;
    // Removed before messages goes out of scope at the end of this round, as the backend would
    // otherwise keep a pointer to it.
    devices->setDebugMessageHandler(nullptr, nullptr, DC::LevelError);
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("/depth/frame00000.png"), std::string::npos) << messages[0];
  }
}

}  // namespace
