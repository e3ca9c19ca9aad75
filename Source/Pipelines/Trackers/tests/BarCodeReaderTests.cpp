/*
 * Drives the bar-code reader node as a pipeline would: load a JSON configuration, hand in an image
 * by key, call apply(), then ask for the result. The frames are synthetic, a rendered code pasted
 * on white and converted to RGBA. A result outlives the frame it came from, so the tests follow
 * the counter of frames since recognition along with value and format. Region, format list, debug
 * drawing and log output are checked through the same interface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "CodeImages.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "Trackers/KRVBarCodeReader_v1.h"

namespace KRV {
namespace {

namespace Keys = Pipeline::AutoConnect::Keys;

std::shared_ptr<ImageRGBA> rgbaOf(const cv::Mat& grey) {
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(uint32_t(grey.cols), uint32_t(grey.rows));
  // A view on the image's own pixels, not a copy. cvtColor writes into it because size and type
  // already match; with a mismatch OpenCV would allocate a new buffer and the image would stay
  // unfilled.
  cv::Mat view(grey.rows, grey.cols, CV_8UC4, image->getPixels());
  cv::cvtColor(grey, view, cv::COLOR_GRAY2RGBA);
  return image;
}

/// A 640 x 480 frame with the code's image at (x, y).
cv::Mat frameWith(const cv::Mat& code, int x, int y) {
  cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
  // The code must fit at this position: OpenCV throws for a rectangle that reaches beyond the 640
  // x 480 frame.
  code.copyTo(frame(cv::Rect(x, y, code.cols, code.rows)));
  return frame;
}

JsonCommandDescription command(const std::string& name, const Json::Value& param = Json::Value()) {
  JsonCommandDescription description;
  description.name = name;
  description.param = param;
  return description;
}

// Creates the node by its registered name, as a pipeline does, and wraps `parameters` in the
// section that load() reads.
std::unique_ptr<BarCodeReader_v1> loaded(const Json::Value& parameters) {
  std::unique_ptr<PipelineInterface> node = TypeFactory::createPipelineInterface("BarCodeReader_v1");
  auto* reader = dynamic_cast<BarCodeReader_v1*>(node.release());
  EXPECT_NE(reader, nullptr);
  std::unique_ptr<BarCodeReader_v1> owned(reader);
  Json::Value configuration;
  configuration["parameters"] = parameters;
  EXPECT_TRUE(owned->load(configuration).empty());
  return owned;
}

// Both sizes carry the same text and are rendered once per process. Any argument other than 8
// selects the 4-pixel version.
const cv::Mat& qrCode(int modulePixels) {
  static const cv::Mat big = Testing::renderModules(Testing::encodeQR("kw:poster-test/7"), 8);
  static const cv::Mat small = Testing::renderModules(Testing::encodeQR("kw:poster-test/7"), 4);
  return modulePixels == 8 ? big : small;
}

TEST(BarCodeReaderNode, ReadsCodesAndCountsTheFramesSinceRecognition) {
  auto reader = loaded(Json::Value(Json::objectValue));
  // Before the first frame the counter is 0 as well, so only "valid" tells an empty result from a
  // fresh one.
  Json::Value answer = reader->processJsonCommand(command("getBarCodeResult"));
  EXPECT_EQ(answer["value"].asString(), "");
  EXPECT_FALSE(answer["valid"].asBool());
  EXPECT_EQ(answer["format"].asString(), "");
  EXPECT_EQ(answer["framesSinceRecognition"].asInt(), 0);

  const cv::Mat blank(480, 640, CV_8UC1, cv::Scalar(255));
  struct Placement {
    int modulePixels, x, y;
  };
  for (const Placement& p : {Placement{8, 10, 10}, Placement{8, 360, 200}, Placement{4, 500, 20}, Placement{4, 20, 340}}) {
    // The four x positions differ, so x alone identifies the failing placement.
    SCOPED_TRACE(p.x);
    ASSERT_TRUE(reader->callSetter(Keys::image, rgbaOf(frameWith(qrCode(p.modulePixels), p.x, p.y))));
    reader->apply();
    answer = reader->processJsonCommand(command("getBarCodeResult"));
    EXPECT_EQ(answer["value"].asString(), "kw:poster-test/7");
    EXPECT_TRUE(answer["valid"].asBool());
    EXPECT_EQ(answer["format"].asString(), "QR_CODE");
    EXPECT_EQ(answer["framesSinceRecognition"].asInt(), 0);
    for (int k = 1; k <= 3; ++k) {
      // Frames without the code, and frames without any new image, age the result.
      if (k != 2) reader->callSetter(Keys::image, rgbaOf(blank));
      reader->apply();
      EXPECT_EQ(reader->processJsonCommand(command("getBarCodeResult"))["framesSinceRecognition"].asInt(), k);
    }
    // The tracking state is the same JSON as the command's answer.
    EXPECT_EQ(reader->getTrackingStateJson(), reader->processJsonCommand(command("getBarCodeResult")));
  }
  // A second code replaces the first and restarts the counter.
  const cv::Mat ean = Testing::renderWithZXing(ZXing::BarcodeFormat::EAN13, "4006381333931", 3);
  reader->callSetter(Keys::image, rgbaOf(frameWith(ean, 100, 100)));
  reader->apply();
  answer = reader->processJsonCommand(command("getBarCodeResult"));
  EXPECT_EQ(answer["format"].asString(), "EAN_13");
  EXPECT_EQ(answer["value"].asString(), "4006381333931");
  EXPECT_EQ(answer["framesSinceRecognition"].asInt(), 0);

  // A region that excludes the code finds nothing.
  Json::Value right;
  // The region starts at 0.5 * 640 = 320. The same code image fitted at x = 360 above, so it is at
  // most 280 pixels wide and ends by 290 when placed at x = 10.
  right["left"] = 0.5;
  right["width"] = 0.5;
  EXPECT_TRUE(reader->processJsonCommand(command("setROI", right)).isNull());
  reader->callSetter(Keys::image, rgbaOf(frameWith(qrCode(8), 10, 10)));
  reader->apply();
  // The EAN result from the previous frame is kept and only ages.
  EXPECT_EQ(reader->processJsonCommand(command("getBarCodeResult"))["format"].asString(), "EAN_13");
  EXPECT_EQ(reader->processJsonCommand(command("getBarCodeResult"))["framesSinceRecognition"].asInt(), 1);
}

TEST(BarCodeReaderNode, RegionCommandsAndTheirErrors) {
  auto reader = loaded(Json::Value(Json::objectValue));
  Json::Value tooWide;
  // 0.5 + 0.6 = 1.1 reaches past the right edge. The command must fail as a whole: the full-width
  // region stays in force, left edge included.
  tooWide["left"] = 0.5;
  tooWide["width"] = 0.6;
  try {
    reader->processJsonCommand(command("setROI", tooWide));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("width"), std::string::npos) << e.what();
  }
  EXPECT_EQ(reader->getRegionOfInterest().getWidth(), 1.0);
  EXPECT_EQ(reader->getRegionOfInterest().getLeft(), 0.0);
  Json::Value edge;
  // A left edge of exactly 1.0 is refused with an exception, while 1.5 below does not throw: it
  // logs a warning and the left edge remains 0.0.
  edge["left"] = 1.0;
  EXPECT_ANY_THROW(reader->processJsonCommand(command("setROI", edge)));
  Testing::CapturedLog log;
  Json::Value outside;
  outside["left"] = 1.5;
  EXPECT_NO_THROW(reader->processJsonCommand(command("setROI", outside)));
  EXPECT_EQ(reader->getRegionOfInterest().getLeft(), 0.0);
  EXPECT_NE(log.lines.find("WARNING"), std::string::npos);

  // A region below one pixel wide converts nothing: the counter grows.
  Json::Value sliver;
  sliver["left"] = 0.0;
  // 0.001 * 640 = 0.64 pixels.
  sliver["width"] = 0.001;
  reader->callSetter(Keys::image, rgbaOf(frameWith(qrCode(8), 10, 10)));
  reader->apply();
  // The code is read with the full region first, so the counter stands at 0 and the later 1 can
  // only come from the sliver frame.
  ASSERT_TRUE(reader->getBarCodeResult()["valid"].asBool());
  reader->processJsonCommand(command("setROI", sliver));
  reader->callSetter(Keys::image, rgbaOf(frameWith(qrCode(8), 10, 10)));
  reader->apply();
  EXPECT_EQ(reader->getBarCodeResult()["framesSinceRecognition"].asInt(), 1);
}

TEST(BarCodeReaderNode, FormatsDebugImageAndErrors) {
  Json::Value eanOnly;
  // The frame holds a QR code, which a reader limited to EAN_13 must not report.
  eanOnly["formats"].append("EAN_13");
  auto reader = loaded(eanOnly);
  reader->callSetter(Keys::image, rgbaOf(frameWith(qrCode(8), 10, 10)));
  reader->apply();
  EXPECT_FALSE(reader->getBarCodeResult()["valid"].asBool());

  {
    Testing::CapturedLog log;
    Json::Value asText;
    // A string that contains the JSON array is accepted in place of the array, with a log message
    // about the conversion.
    asText["formats"] = "[\"QR_CODE\"]";
    auto textual = loaded(asText);
    EXPECT_NE(log.lines.find("Automatic conversion"), std::string::npos) << log.lines;
    textual->callSetter(Keys::image, rgbaOf(frameWith(qrCode(8), 10, 10)));
    textual->apply();
    EXPECT_TRUE(textual->getBarCodeResult()["valid"].asBool());
  }
  Json::Value unknown;
  unknown["parameters"]["formats"].append("QR_CODE");
  // One unknown name is enough to refuse the list, although "QR_CODE" before it is valid.
  unknown["parameters"]["formats"].append("QR");
  try {
    reader->load(unknown);
    ADD_FAILURE();
  } catch (const LoadingException& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown BarcodeFormat: \"QR\""), std::string::npos) << e.what();
  }
  // The "parameters" section itself is required; loaded() shows that an empty one is accepted.
  EXPECT_THROW(reader->load(Json::Value(Json::objectValue)), Exception);

  // The region's outline in the display image: red, 2 pixels wide.
  Json::Value debug;
  debug["showDebugImage"] = true;
  // On 640 x 480 this region spans x from 160 to 480 and y from 120 to 360. The four points tested
  // below lie on its left, top, right and bottom edge, in that order.
  debug["regionOfInterest"]["left"] = 0.25;
  debug["regionOfInterest"]["top"] = 0.25;
  debug["regionOfInterest"]["width"] = 0.5;
  debug["regionOfInterest"]["height"] = 0.5;
  auto drawing = loaded(debug);
  EXPECT_EQ(drawing->getImage()->getWidth(), 0u);  // no display image yet: nothing drawn
  // The outline goes on the display image, which has its own key; neither a camera image nor
  // apply() is needed for it.
  drawing->callSetter(Keys::imageDisplay, rgbaOf(cv::Mat(480, 640, CV_8UC1, cv::Scalar(200))));
  auto shown = std::dynamic_pointer_cast<ImageRGBA>(drawing->getImage());
  ASSERT_TRUE(shown);
  const auto at = [&](int x, int y) { return shown->getPixels()[size_t(y) * 640 + size_t(x)]; };
  for (const auto& [x, y] : {std::pair{160, 200}, std::pair{300, 120}, std::pair{480, 300}, std::pair{300, 360}}) {
    const PixelRGBA p = at(x, y);
    // Alpha is 0 although the grey conversion filled it with 255, so the outline replaces all four
    // channels.
    EXPECT_TRUE(p.r == 255 && p.g == 0 && p.b == 0 && p.a == 0) << x << "," << y;
  }
  // Inside the region the original grey remains: an outline, not a filled rectangle.
  EXPECT_EQ(at(300, 240).r, 200);
  InitIssueList issues;
  // The debug switch can be changed as an attribute after loading; the region cannot, and is
  // changed through "setROI".
  EXPECT_TRUE(drawing->setAttribute("showDebugImage", "false", issues));
  EXPECT_FALSE(drawing->setAttribute("regionOfInterest", "{}", issues));

  // A damaged code is reported; an image without a code is not.
  Testing::CapturedLog log;
  const cv::Mat damaged = Testing::renderModules(Testing::damagedQR("kw:poster-test/7"), 8);
  reader = loaded(Json::Value(Json::objectValue));
  // The blank frame has to come first: the captured log accumulates, so the absence of an error
  // can only be checked before the damaged code adds one.
  reader->callSetter(Keys::image, rgbaOf(cv::Mat(480, 640, CV_8UC1, cv::Scalar(255))));
  reader->apply();
  EXPECT_EQ(log.lines.find("ZXING Error:"), std::string::npos);
  reader->callSetter(Keys::image, rgbaOf(frameWith(damaged, 10, 10)));
  reader->apply();
  EXPECT_NE(log.lines.find("ZXING Error:"), std::string::npos) << log.lines;
  // This covers both frames, the blank one included.
  EXPECT_EQ(log.lines.find("No code detected"), std::string::npos);
}

}  // namespace
}  // namespace KRV
