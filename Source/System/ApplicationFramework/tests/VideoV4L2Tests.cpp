// The Linux camera source over the synthetic camera: "ds" URLs as the Linux
// camera template writes them open it through the video manager, its frames
// arrive in RGB, RGBA and GREY images, its property attributes reach the
// camera, bad URLs fail with a clear error, and the whole chain from the
// platform's camera list to the video-source action runs without a camera.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureFrameConversion.h"
#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVException.h"
#include "DataBases/KRVImage.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "ApplicationFramework/KRVURLParser.h"
#include "ApplicationFramework/KRVVideoManager.h"
#include "ApplicationFramework/KRVVideoSourceAction.h"
#include "ApplicationFramework/KRVVideoV4L2.h"
#include "cpptempl/cpptemplParser.h"

using namespace KRV;
using KRV::Testing::CapturedLog;

namespace {

using Clock = std::chrono::steady_clock;

// Appended to each URL built by the fixture. Sharpness is the only property not set to automatic.
const char* kTemplateParameters =
    "AutoBrightness=1;AutoContrast=1;AutoExposure=1;AutoFocus=1;AutoSaturation=1;AutoSharpness=0;AutoWhiteBalance=1;";

// The platform's camera list holds the two synthetic cameras (YUYV, NV12).
class SyntheticCameras : public testing::Test {
 protected:
  // Replaces the platform's camera query, so unit numbers in the URLs count through the synthetic
  // cameras whatever hardware the machine has.
  void SetUp() override {
    CaptureDeviceQuery query;
    query.devices = [] { return syntheticCaptureDevices(); };
    setCaptureDeviceQuery(query);
  }
  // An empty query removes the synthetic list again; the test for a machine without a camera,
  // which does not use this fixture, depends on that.
  void TearDown() override { setCaptureDeviceQuery({}); }

  static std::string url(const std::string& mode, const std::string& unit) {
    return "ds://mode=" + mode + ";unit=" + unit + ";" + kTemplateParameters;
  }
};

// Calls `fetch` until it succeeds or two seconds pass.
template <typename Fetch>
bool eventually(Fetch fetch) {
  // The limit is checked only between calls, so a fetch that waits inside can run past it.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    if (fetch()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// True when `image` is frame n of the synthetic pattern in `format` for some n.
template <typename ImageClass>
bool isSyntheticFrame(const ImageClass& image, const CaptureFormat& format) {
  const auto* actual = static_cast<const uint8_t*>(image.getData());
  // Size in bytes, which differs between the image types: 34 x 20 pixels are 680 bytes in a
  // one-byte format and 2040 in a three-byte one.
  const std::size_t size = image.getPixelCount() * sizeof(typename ImageClass::PixelType);
  CaptureFrame frame;
  frame.format = format;
  std::vector<uint8_t> scratch;
  // The image does not tell which frame it holds, so the first 256 sequence numbers are tried in
  // turn.
  for (uint64_t n = 1; n <= 256; ++n) {
    fillSyntheticFrame(format, n, frame.bytes);
    ImageClass expected;
    // The expected image goes through the same conversion as the received one. The comparison
    // therefore shows that the right frame arrived complete, not that the colours are computed
    // correctly.
    convertCaptureFrame(frame, expected, scratch);
    if (std::equal(actual, actual + size, static_cast<const uint8_t*>(expected.getData()))) return true;
  }
  return false;
}

template <typename ImageClass>
void expectFrames(VideoBase& source, CapturePixelFormat pixelFormat) {
  auto image = std::make_shared<ImageClass>();
  // The first calls may come before a frame is there, hence the retry. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  ASSERT_TRUE(eventually([&] { return source.getImage(image); }));
  EXPECT_EQ(image->getWidth(), 34u);
  EXPECT_EQ(image->getHeight(), 20u);
  EXPECT_GT(image->getTimeStamp(), 0.0);
  CaptureFormat format;
  format.pixelFormat = pixelFormat;
  format.width = 34;
  format.height = 20;
  // YUYV packs two bytes per pixel, 34 * 2 = 68. An NV12 luma row has one byte per pixel, 34.
  format.bytesPerLine = pixelFormat == CapturePixelFormat::YUYV ? 68 : 34;
  EXPECT_TRUE(isSyntheticFrame(*image, format));
}

TEST_F(SyntheticCameras, DefaultSourceDeliversFramesInEveryImageType) {
  struct Case {
    std::string unit;
    CapturePixelFormat format;
  };
  // A unit may be an index into the camera list or the name of a synthetic camera; "1" and the
  // NV12 name lead to the same device.
  const Case cases[] = {
      {"0", CapturePixelFormat::YUYV},
      {"1", CapturePixelFormat::NV12},
      {kSyntheticCameraNV12, CapturePixelFormat::NV12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    CapturedLog log;
    // The constructor opens and starts the source, so the checks below need no further call.
    VideoManager manager(url("34x20", c.unit));
    VideoBase* source = manager.getSource();
    ASSERT_NE(dynamic_cast<VideoV4L2*>(source), nullptr);
    EXPECT_TRUE(source->isOpened());
    EXPECT_TRUE(source->isRunning());
    EXPECT_EQ(source->getDeviceMode(), "34x20");
    EXPECT_EQ(source->getDeviceName(), c.format == CapturePixelFormat::YUYV ? kSyntheticCameraYUYV : kSyntheticCameraNV12);
    expectFrames<ImageRGB>(*source, c.format);
    expectFrames<ImageRGBA>(*source, c.format);
    expectFrames<ImageGREY>(*source, c.format);
    EXPECT_EQ(log.lines.find("ERROR"), std::string::npos) << log.lines;
  }
}

TEST_F(SyntheticCameras, AReaderFasterThanTheCameraWaitsForEachFrame) {
  CapturedLog log;
  auto manager = std::make_unique<VideoManager>(url("16x8", "0"));
  // The manager owns the source, and this reference is valid only until the manager is destroyed.
  VideoBase& source = *manager->getSource();
  auto image = std::make_shared<ImageRGB>();
  ASSERT_TRUE(eventually([&] { return source.getImage(image); }));
  double previous = image->getTimeStamp();
  for (int i = 0; i < 4; ++i) {
    // No retry here: the call comes before the next frame is due and has to wait for it instead of
    // returning false.
    ASSERT_TRUE(source.getImage(image)) << "call " << i << " right after the last frame";
    // A strictly later time stamp shows that the same frame is not handed out twice.
    EXPECT_GT(image->getTimeStamp(), previous);
    previous = image->getTimeStamp();
  }
  EXPECT_EQ(log.lines.find("ERROR"), std::string::npos) << log.lines;
}

TEST_F(SyntheticCameras, NoNewFrameGivesFalseAndStopCloseReturnAtOnce) {
  CapturedLog log;
  auto manager = std::make_unique<VideoManager>(url("16x8", "0"));
  VideoBase& source = *manager->getSource();
  auto image = std::make_shared<ImageRGB>();
  ASSERT_TRUE(eventually([&] { return source.getImage(image); }));
  auto before = Clock::now();
  manager->stop();
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_FALSE(source.isRunning());
  source.getImage(image);  // a frame may have arrived before the stop
  // At most one frame can be left over after the stop, and the call above has taken it.
  EXPECT_FALSE(source.getImage(image));
  // Started again by the manager, frames flow again.
  EXPECT_TRUE(manager->ensureRunning());
  EXPECT_TRUE(eventually([&] { return source.getImage(image); }));
  // An image type the source cannot fill.
  auto bgr = std::make_shared<ImageBGR>();
  EXPECT_TRUE(eventually([&] {
    // The call has to fail every time; the loop only waits until the message about the image type
    // appears in the log.
    EXPECT_FALSE(source.getImage(bgr));
    return log.lines.find("RGB, RGBA or GREY images only") != std::string::npos;
  }));
  before = Clock::now();
  // The source is destroyed with the manager, so the reference to it must not be used after this.
  manager.reset();  // stop, close, destroy
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
}

TEST_F(SyntheticCameras, BadURLsFailToOpenWithAClearError) {
  struct Case {
    std::string url;
    std::string message;
  };
  // The messages are matched from their beginning and may be cut short. The first cases break the
  // form or range of the mode. 63x48 is well formed but has an odd width, and 64x47 has an odd
  // height, which NV12 rules out because its chroma rows each cover two lines. The unit cases
  // cover an index past the two cameras, a number too large for 32 bits, which must be reported
  // and not wrap to a valid index, and paths: "/dev/../etc/video0" starts and ends like a camera
  // path but is still refused.
  const Case cases[] = {
      {"ds://mode=640;unit=0", "VideoV4L2: mode '640' is no size of the form WIDTHxHEIGHT"},
      {"ds://mode=axb;unit=0", "VideoV4L2: mode 'axb' is no size"},
      {"ds://mode=0x480;unit=0", "VideoV4L2: mode '0x480' is no size"},
      {"ds://mode=99999x480;unit=0", "VideoV4L2: mode '99999x480' is no size"},
      {"ds://mode=64x48x2;unit=0", "VideoV4L2: mode '64x48x2' is no size"},
      {"ds://mode=63x48;unit=0", "Synthetic camera: size 63x48 is not possible in YUYV"},
      {"ds://mode=64x47;unit=1", "Synthetic camera: size 64x47 is not possible in NV12"},
      {"ds://mode=64x48;unit=2", "VideoV4L2: unit 2 is out of range: 2 camera(s) available"},
      {"ds://mode=64x48;unit=99999999999", "VideoV4L2: unit 99999999999 is out of range"},
      {"ds://mode=64x48;unit=-1", "VideoV4L2: unit '-1' is neither a camera index nor a device path under /dev"},
      {"ds://mode=64x48;unit=../../etc/x", "VideoV4L2: unit '../../etc/x' is neither a camera index nor a device path"},
      {"ds://mode=64x48;unit=/etc/passwd", "VideoV4L2: unit '/etc/passwd' names no video device under /dev"},
      {"ds://mode=64x48;unit=/dev/../etc/video0", "VideoV4L2: unit '/dev/../etc/video0' names no video device under /dev"},
      {"ds://mode=64x48;unit=/dev/null", "VideoV4L2: unit '/dev/null' names no video device under /dev"},
      {"ds://mode=64x48;unit=/dev/video97", "V4L2: cannot open '/dev/video97'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CapturedLog log;
    try {
      VideoManager manager(c.url);
      ADD_FAILURE() << "opened";
    } catch (const IssueException& e) {
      // The exception carries only the general text; the precise reason is in the log, which is
      // checked below.
      EXPECT_NE(std::string(e.what()).find("Can not open camera"), std::string::npos) << e.what();
    }
    EXPECT_NE(log.lines.find("ERROR: " + c.message), std::string::npos) << log.lines;
  }
}

TEST(VideoV4L2, WithoutACameraUnitZeroIsOutOfRange) {
  // Asks for the real devices, so the test is skipped where a camera is attached and index 0 would
  // exist.
  if (!scanV4L2Devices().empty()) GTEST_SKIP() << "this machine has a camera";
  CapturedLog log;
  EXPECT_THROW(VideoManager("ds://mode=640x480;unit=0;"), IssueException);
  EXPECT_NE(log.lines.find("ERROR: VideoV4L2: unit 0 is out of range: 0 camera(s) available"), std::string::npos)
      << log.lines;
}

TEST_F(SyntheticCameras, PropertyAttributesComeFromTheURLAndReachTheCamera) {
  CapturedLog log;
  // Raises the log level to debug, since the test reads what reaches the camera from the log, and
  // restores the old level at the end.
  struct DebugLevel {
    int previous = Log::the().getLogLevel();
    DebugLevel() { Log::the().setLogLevel(LOG_DEBUG); }
    ~DebugLevel() { Log::the().setLogLevel(previous); }
  } debugLevel;
  VideoV4L2 source;
  source.prepare();
  const AttributeManager& attributes = source.getAttributes();
  // Eight properties with two attributes each, one for the automatic switch and one for the value.
  // They exist after prepare, before any device is open.
  EXPECT_EQ(attributes.size(), 16u);
  for (const char* name : {"Brightness", "Contrast", "Exposure", "Focus", "Gain", "Saturation", "Sharpness",
                           "WhiteBalance"}) {
    EXPECT_NE(attributes.getAttribute(VideoBase::autoAttributeName(name)), nullptr) << name;
    EXPECT_NE(attributes.getAttribute(VideoBase::valueAttributeName(name)), nullptr) << name;
  }
  URLParser parser;
  // Mixes usable and unusable settings: -3 is a whole number and is passed on, while 2 is no
  // switch value and x is no number.
  ASSERT_TRUE(parser.parse("ds://mode=16x8;unit=0;AutoSharpness=0;SharpnessValue=-3;AutoGain=2;FocusValue=x;"));
  source.open(parser);
  ASSERT_TRUE(source.isOpened());
  EXPECT_EQ(source.getAttributes().getAttributeS("AutoSharpness"), "0");
  EXPECT_EQ(source.getAttributes().getAttributeS("SharpnessValue"), "-3");
  // The refused 2 leaves the attribute at 1, and opening goes on with a warning.
  EXPECT_EQ(source.getAttributes().getAttributeS("AutoGain"), "1");
  EXPECT_NE(log.lines.find("Synthetic camera: Sharpness auto=0 value=-3"), std::string::npos) << log.lines;
  EXPECT_NE(log.lines.find("WARNING: VideoV4L2: ignoring AutoGain='2' (0 or 1)"), std::string::npos);
  EXPECT_NE(log.lines.find("WARNING: VideoV4L2: ignoring FocusValue='x' (a whole number)"), std::string::npos);
  // Properties the URL does not name are left to the camera.
  EXPECT_EQ(log.lines.find("Synthetic camera: Brightness"), std::string::npos);

  // Set while open: applied at once.
  ASSERT_TRUE(source.getAttributes().setAttributeS("AutoFocus", "0"));
  ASSERT_TRUE(source.getAttributes().setAttributeS("FocusValue", "40"));
  // Switching to manual sends the setting with "-" for the value, because the x from the URL was
  // ignored and no value is set yet. The second assignment then sends both parts, auto=0 and 40.
  EXPECT_NE(log.lines.find("Synthetic camera: Focus auto=0 value=-"), std::string::npos);
  EXPECT_NE(log.lines.find("Synthetic camera: Focus auto=0 value=40"), std::string::npos);
  source.close();
  EXPECT_FALSE(source.isOpened());
}

// Platform camera list -> Linux camera template -> "ds://" URL -> the
// video-source action fills its image every frame.
TEST_F(SyntheticCameras, CameraListTemplateAndActionRunWithoutACamera) {
  const DeviceInfo info = queryPlatformDeviceInfo();
  ASSERT_EQ(info.availableCameras.size(), 2u);
  // The template below receives this internal ID as its device, so the list has to supply
  // something that the URL's unit accepts.
  EXPECT_EQ(info.availableCameras[1].internalID, kSyntheticCameraNV12);

  // The values that the camera template is expanded with; mode and device ID come back in the URL
  // checked below.
  cpptempl::data_map data;
  data["CAMERA_MODE"] = std::string("640x480");
  data["CAMERA_INTERNAL_DEVICEID"] = info.availableCameras[1].internalID;
  data["CAMERA_AUTOFOCUS"] = std::string("1");
  data["UNDISTORT_IMAGE"] = std::string("0");
  data["SMART_DOWNSAMPLE_DISABLED"] = std::string("0");
  data["SMART_DOWNSAMPLE_MAX_RES"] = std::string("640");
  const std::string expanded = cpptempl::parseFile("tracking-devices:DeviceCamera_v1/VideoSource_Linux.kwt", data,
                                                   cpptempl::MacroExpander(), cpptempl::RenderOptions());
  // The search text is 12 characters long, so the URL starts at begin + 12 and runs up to the next
  // single quote.
  const std::size_t begin = expanded.find("source_url='");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = expanded.find('\'', begin + 12);
  const std::string sourceUrl = expanded.substr(begin + 12, end - begin - 12);
  // rfind with position 0 gives 0 only if the URL starts with this text; the properties that
  // follow are left open.
  EXPECT_EQ(sourceUrl.rfind("ds://mode=640x480;unit=synthetic:NV12;", 0), 0u) << sourceUrl;

  CapturedLog log;
  ActionScope scope;
  scope.dataSet = std::make_shared<DataSet>();
  VideoSourceAction_RGB action;
  // Key 0 names the output image; it has to be set before init creates the image under that name.
  action.setKey(0, "CurrentImageRGB");
  action.getAttributes().setAttributeS("source_url", sourceUrl);
  ASSERT_TRUE(action.init(scope));
  // The value travelled from the template through the URL into the source, and from there to the
  // action under the "PARAM" prefix.
  EXPECT_EQ(action.getAttributes().getAttributeS("PARAMAutoSharpness"), "0");
  EXPECT_EQ(action.getAttributes().getAttributeS("PARAMAutoBrightness"), "1");
  // apply returns false as long as no frame has arrived, so it is repeated.
  ASSERT_TRUE(eventually([&] { return action.apply(scope); }));
  auto image = scope.dataSet->get<ImageRGB>("CurrentImageRGB");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getWidth(), 640u);
  EXPECT_EQ(image->getHeight(), 480u);
  // Disabled: the camera stops; the next frame starts it again.
  action.setEnabled(false);
  action.setEnabled(true);
  EXPECT_TRUE(eventually([&] { return action.apply(scope); }));
}

}  // namespace
