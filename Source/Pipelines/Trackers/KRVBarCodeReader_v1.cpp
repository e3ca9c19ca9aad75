/*
 * Converts the region of interest of each incoming colour image to grey and decodes a bar code
 * from it. The setters registered in the constructor receive the inputs; setImageInput converts
 * the pixels at once and raises greyImageFresh, which the next apply consumes. A successful decode
 * replaces the stored result, while a failed one leaves it standing, so getBarCodeResult can still
 * answer a code that has left the view and tells its age in frames.
 */
#include "Trackers/KRVBarCodeReader_v1.h"

#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Pipelines/Trackers/KRVBarCodeReader_v1";
}  // namespace

BarCodeReader_v1::BarCodeReader_v1() : greyImage(std::make_shared<ImageGREY>()), displayImage(std::make_shared<ImageRGBA>()) {
  using Self = BarCodeReader_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addSetter(Keys::image, makeSetter<Self, ImageRGBA>(this, &Self::setImageInput));
  addSetter(Keys::imageDisplay, makeSetter<Self, ImageRGBA>(this, &Self::setImageDisplay));
  addSetter(Keys::intrinsicDisplay, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsicDisplay));
}

BarCodeReader_v1::~BarCodeReader_v1() = default;

InitIssueList BarCodeReader_v1::load(const Json::Value& configuration) {
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  std::vector<std::string> formats;
  if (!Parameter::Detail::member(parameters, "formats").isNull()) {
    formats = Parameter::getArrayOrThrow<std::string>(parameters, "formats");
  }
  const bool tryHarder = Parameter::getOrDefault<bool>(parameters, "tryHarder", false);
  // The current value is the default, so a configuration without this key keeps what setAttribute
  // chose earlier.
  showDebugImage = Parameter::getOrDefault<bool>(parameters, "showDebugImage", showDebugImage);
  if (!Parameter::Detail::member(parameters, "regionOfInterest").isNull()) {
    regionOfInterest = RegionOfInterest(Parameter::getOrThrow<Json::Value>(parameters, "regionOfInterest"));
  }
  try {
    setBarCodeHints(reader, formats, tryHarder);
  } catch (const std::exception& e) {
    throw LoadingException(e.what());
  }
  return InitIssueList();
}

bool BarCodeReader_v1::init() { return true; }

void BarCodeReader_v1::setImageInput(std::shared_ptr<ImageRGBA> image) {
  const cv::Rect rect = regionOfInterest.toPixelRect(Resolution(image->getWidth(), image->getHeight()));
  // A region that covers no whole pixel leaves the grey image and the fresh flag untouched.
  if (rect.width < 1 || rect.height < 1) return;
  greyImage->allocate(uint32_t(rect.width), uint32_t(rect.height));
  const cv::Mat rgba(int(image->getHeight()), int(image->getWidth()), CV_8UC4, image->getPixels());
  // Both matrices wrap existing pixel buffers without copying. The size and type must match what
  // cvtColor produces, otherwise it would allocate its own buffer and greyImage would never
  // receive the pixels.
  cv::Mat grey(rect.height, rect.width, CV_8UC1, greyImage->getPixels());
  cv::cvtColor(rgba(rect), grey, cv::COLOR_RGBA2GRAY);
  greyImage->setTimeStamp(image->getTimeStamp());
  greyImageFresh = true;
}

void BarCodeReader_v1::setImageDisplay(std::shared_ptr<ImageRGBA> image) { displayImage = std::move(image); }

void BarCodeReader_v1::setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  displayIntrinsic = std::move(intrinsic);
}

bool BarCodeReader_v1::apply() {
  // Counted before the freshness check, so steps without a new image age the result too. After a
  // decode at step 10 and none at 11 and 12 the count is 2; a decode at 13 sets it back to 0.
  // Until the first recognition it stays 0.
  if (result.isValid()) ++framesSinceRecognition;
  if (!greyImageFresh) return true;
  // Cleared before decoding, so pixels that failed to decode are not tried again.
  greyImageFresh = false;
  try {
    // When this throws, the assignment and the reset below are both skipped, which keeps the
    // previous code and its count.
    result = decodeBarCode(reader, *greyImage);
    framesSinceRecognition = 0;
  } catch (const BarCodeException& e) {
    const std::string text = e.what();
    // Finding no code is an ordinary outcome for a frame and stays out of the log; the distinction
    // rests on the exact message texts.
    if (text.find("Could not find three finder patterns") == std::string::npos &&
        text.find("No code detected") == std::string::npos) {
      KRV_LOG(LOG_WARNING, kSource, "ZXING Error:%s\n", text.c_str());
    }
  }
  return true;
}

Json::Value BarCodeReader_v1::getBarCodeResult() const {
  Json::Value answer(Json::objectValue);
  answer["value"] = result.getValue();
  answer["valid"] = result.isValid();
  answer["format"] = result.getFormat();
  answer["framesSinceRecognition"] = framesSinceRecognition;
  return answer;
}

Json::Value BarCodeReader_v1::processJsonCommand(const JsonCommandDescription& command) {
  if (command.name == "getBarCodeResult") return getBarCodeResult();
  if (command.name == "setROI") {
    // Built first: a violated invariant leaves the region as it was.
    setRegionOfInterest(RegionOfInterest(command.param));
    return Json::Value();
  }
  return PipelineInterface::processJsonCommand(command);
}

bool BarCodeReader_v1::getAttribute(const std::string&, std::string*) const { return false; }

bool BarCodeReader_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList&) {
  if (name != "showDebugImage") return false;
  showDebugImage = JsonUtils::getConvertedOrThrow<bool>(Json::Value(value));
  return true;
}

std::shared_ptr<Image> BarCodeReader_v1::getImage() {
  if (showDebugImage && displayImage && displayImage->getWidth() > 0 && displayImage->getHeight() > 0) {
    // Computed from the display image's own size, which may differ from that of the camera image.
    const cv::Rect rect =
        regionOfInterest.toPixelRect(Resolution(displayImage->getWidth(), displayImage->getHeight()));
    cv::Mat view(int(displayImage->getHeight()), int(displayImage->getWidth()), CV_8UC4, displayImage->getPixels());
    // Draws into the shared display image itself, so its other holders see the outline too.
    cv::rectangle(view, rect, cv::Scalar(255, 0, 0, 0), 2, cv::LINE_8, 0);
  }
  return displayImage;
}

std::shared_ptr<ExtrinsicData> BarCodeReader_v1::getExtrinsicData() { return std::make_shared<ExtrinsicData>(); }
std::shared_ptr<IntrinsicDataPerspective> BarCodeReader_v1::getIntrinsicData() { return displayIntrinsic; }
Json::Value BarCodeReader_v1::getTrackingStateJsonInternal() { return getBarCodeResult(); }

}  // namespace KRV
