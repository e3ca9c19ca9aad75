/* QR codes through the C interface: a host injects frames into an "inject"
 * source and reads the decoding result from the tracking state of the test
 * plug-in's pipe tracker, whose pipe converts the image to grey and decodes
 * it ("QRDecodeAction"). The codes are written by libqrencode. The program
 * uses the SDK through kwSDK.h only; OpenCV draws the frames. */
#include <qrencode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kwCAnswers.h"
#include "kwCHost.h"

namespace {

const char* const kText = "kw:marker-test/42";

/* A 640 x 480 white frame with the code of `text` in its middle: 8-pixel
 * modules and a quiet zone of four modules. */
cv::Mat codeFrame(const char* text) {
  cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
  QRcode* code = QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  CHECK(code != nullptr);
  if (!code) return frame;
  const int modulePixels = 8;
  const int side = code->width * modulePixels;
  const int x0 = (frame.cols - side) / 2, y0 = (frame.rows - side) / 2;
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        frame(cv::Rect(x0 + x * modulePixels, y0 + y * modulePixels, modulePixels, modulePixels)).setTo(0);
  QRcode_free(code);
  return frame;
}

/* The pipe: the injected image to grey, then the decoder with `config`
 * (attributes of its ActionConfig). */
std::string pipeDocument(const std::string& config) {
  return "<?xml version='1.0'?>\n<Korvelle2 version='2.0'>\n<ActionPipe name='main'>\n"
         "<ImageConvertAction_RGBA_GREY><Keys><key val='CurrentImageRGBA'/><key val='CurrentImageGrey'/></Keys>"
         "</ImageConvertAction_RGBA_GREY>\n"
         "<QRDecodeAction><Keys><key val='CurrentImageGrey'/><key val='QRCode'/></Keys><ActionConfig " +
         config + "/></QRDecodeAction>\n</ActionPipe>\n</Korvelle2>\n";
}

#define QR_CALIBRATION                                                                               \
  "{\"width\":640,\"height\":480,\"fx\":0.9375,\"fy\":1.25,\"cx\":0.5,\"cy\":0.5,\"s\":0,\"k1\":0," \
  "\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}"

struct Result {
  std::string valid, format, value;
  int logLines = 0;
};

/* One frame through a new tracker on the pipe document. */
class Tracker {
 public:
  explicit Tracker(const std::string& pipe) {
    worker_ = kwNew_SyncWorker();
    CHECK(kwWorker_LoadPlugin(worker_, "PoseTest"));
    const std::string config =
        "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"pipeTestTracker\",\"version\":1,"
        "\"name\":\"codes\",\"parameters\":{\"pipe\":\"file:" + pipe + "\",\"state\":[\"QRCode\"]}},"
        "\"inputs\":[{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"calibration\":" QR_CALIBRATION "}}]}";
    Answer* a = createTracker(worker_, config.c_str());
    CHECK(a->errorNull);
    if (!a->errorNull) fprintf(stderr, "%s\n", a->error);
    runSync(worker_, "{\"name\":\"runTracking\"}", nullptr);
    image_ = kwNew_ImageWrapper(3);
  }
  ~Tracker() {
    kwDelete_ImageWrapper(image_);
    kwDelete_Worker(worker_);
  }
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  Result run(const cv::Mat& grey) {
    kwClearLines();
    kwHost::injectAndRun(worker_, image_, "cam", grey);
    Result result;
    result.logLines = kwLineCount;
    const std::string state = kwHost::trackingState(worker_, "codes");
    result.valid = kwHost::stateField(state, "QRCode", "valid");
    result.format = kwHost::stateField(state, "QRCode", "format");
    result.value = kwHost::stateField(state, "QRCode", "value");
    if (result.valid.empty()) fprintf(stderr, "state: %s\n", state.c_str());
    return result;
  }

 private:
  kwWorker* worker_ = nullptr;
  kwImageWrapper* image_ = nullptr;
};

}  // namespace

int main() {
  kwStartCapture();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kwC_qr_tracking_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string allFormats = (dir / "AllFormats.kwt").string();
  const std::string ean13Only = (dir / "EAN13.kwt").string();
  std::ofstream(allFormats) << pipeDocument("");
  std::ofstream(ean13Only) << pipeDocument("BarCodeFlags='EAN_13'");
  const cv::Mat withCode = codeFrame(kText);
  const cv::Mat withoutCode(480, 640, CV_8UC1, cv::Scalar(255));

  {
    Tracker tracker(allFormats);
    const Result found = tracker.run(withCode);
    CHECK_STR(found.valid.c_str(), "true");
    CHECK_STR(found.format.c_str(), "QR_CODE");
    CHECK_STR(found.value.c_str(), kText);

    /* No code: the invalid default, and nothing logged. */
    const Result none = tracker.run(withoutCode);
    CHECK_STR(none.valid.c_str(), "false");
    CHECK_STR(none.format.c_str(), "");
    CHECK_STR(none.value.c_str(), "");
    CHECK(none.logLines == 0);
    if (none.logLines != 0) kwHost::dumpLines();
  }
  {
    /* Only EAN-13 codes are looked for: the QR code is not read. */
    Tracker tracker(ean13Only);
    const Result other = tracker.run(withCode);
    CHECK_STR(other.valid.c_str(), "false");
    CHECK_STR(other.format.c_str(), "");
    CHECK_STR(other.value.c_str(), "");
  }

  std::filesystem::remove_all(dir);
  kwClearLines();
  return kwTestResult();
}
