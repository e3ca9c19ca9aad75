// Decoding one code per frame: the QR decode action on a 1280×720 frame with
// a turned QR code against bare zxing-cpp with the same hints (the action's
// own share is its lookups, the hint check and the result copy), and the
// action reading an EAN-13 against OpenCV contrib's bar-code decoder on the
// same work: both get the same region of the frame (the box around the turned
// code), ours scans it, OpenCV's decodes it given the code's four corners in
// it, so neither side pays for a search of the whole frame. Counter
// `decoded`: 1 when the run's last frame was read.
#include <benchmark/benchmark.h>

#include <ZXing/ReadBarcode.h>

#include <opencv2/barcode.hpp>

#include <memory>
#include <string>
#include <vector>

#include "../tests/CodeImages.h"
#include "DataBases/KRVDataSet.h"
#include "QR/KRVQRCode.h"
#include "QR/KRVQRDecodeAction.h"
#include "QR/KRVZXINGCameraImage.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

const cv::Size kFrame(1280, 720);

cv::Mat qrFrame() { return placeInFrame(renderModules(encodeQR("kw:marker-test/42"), 8), kFrame, 33.0); }

cv::Mat eanCode() { return renderWithZXing(ZXing::BarcodeFormat::EAN13, "4006381333931", 4); }

constexpr double kEanTurn = 8.0;

cv::Mat eanFrame() { return blurred(placeInFrame(eanCode(), kFrame, kEanTurn), 0.8); }

// Where the rendered code (quiet zone included) lies in the frame: its four
// corners, turned as placeInFrame turns it.
std::vector<cv::Point2f> eanCorners() {
  const cv::Mat code = eanCode();
  const float x0 = static_cast<float>((kFrame.width - code.cols) / 2), y0 = static_cast<float>((kFrame.height - code.rows) / 2);
  const float x1 = x0 + static_cast<float>(code.cols), y1 = y0 + static_cast<float>(code.rows);
  std::vector<cv::Point2f> corners{{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
  cv::transform(corners, corners,
                cv::getRotationMatrix2D(cv::Point2f(kFrame.width / 2.0f, kFrame.height / 2.0f), kEanTurn, 1.0));
  return corners;
}

// The box around the code, the region both EAN-13 sides get.
cv::Rect eanRegion() { return cv::boundingRect(eanCorners()) & cv::Rect(cv::Point(0, 0), kFrame); }

cv::Mat eanRegionImage() { return eanFrame()(eanRegion()).clone(); }

void runAction(benchmark::State& state, const cv::Mat& frame, const std::string& flags) {
  ActionScope scope;
  scope.dataSet = std::make_shared<DataSet>();
  scope.dataSet->set("SquareImage", toGrey(frame));
  QRDecodeAction action;
  action.getAttributes().setAttributeS("BarCodeFlags", flags);
  action.apply(scope);  // installs the hints once, as every later frame finds them
  for (auto _ : state) benchmark::DoNotOptimize(action.apply(scope));
  state.counters["decoded"] = scope.dataSet->get<QRCode>("QRCode")->isValid() ? 1 : 0;
}

void runZXing(benchmark::State& state, const cv::Mat& frame, const std::string& flags) {
  QRDecodeAction configured;  // the same hints the action installs
  configured.getAttributes().setAttributeS("BarCodeFlags", flags);
  ActionScope scope;
  scope.dataSet = std::make_shared<DataSet>();
  scope.dataSet->set("SquareImage", toGrey(frame));
  configured.apply(scope);
  const ZXing::DecodeHints hints = configured.getReader().getHints();
  const std::shared_ptr<ImageGREY> grey = toGrey(frame);
  const ZXing::ImageView view = ZXINGCameraImage(*grey).view();
  bool decoded = false;
  for (auto _ : state) {
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    decoded = result.isValid();
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["decoded"] = decoded ? 1 : 0;
}

void BM_QRDecode(benchmark::State& state) { runAction(state, qrFrame(), ""); }
void BM_QRDecode_Reference(benchmark::State& state) { runZXing(state, qrFrame(), ""); }

void BM_EAN13Decode(benchmark::State& state) {
  runAction(state, eanRegionImage(), "EAN_13");
  state.SetLabel("region " + std::to_string(eanRegion().width) + "x" + std::to_string(eanRegion().height));
}
void BM_EAN13Decode_Reference(benchmark::State& state) {
  const cv::Mat region = eanRegionImage();
  const cv::Point2f offset(static_cast<float>(eanRegion().x), static_cast<float>(eanRegion().y));
  std::vector<cv::Point2f> corners = eanCorners();
  for (cv::Point2f& p : corners) p -= offset;
  cv::barcode::BarcodeDetector detector;
  std::vector<std::string> texts;
  std::vector<cv::barcode::BarcodeType> types;
  detector.decode(region, corners, texts, types);  // its set-up, untimed
  bool decoded = false;
  for (auto _ : state) {
    decoded = detector.decode(region, corners, texts, types) && !texts.empty() && texts.front() == "4006381333931";
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["decoded"] = decoded ? 1 : 0;
  state.SetLabel("region " + std::to_string(region.cols) + "x" + std::to_string(region.rows));
}

}  // namespace

BENCHMARK(BM_QRDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QRDecode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EAN13Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EAN13Decode_Reference)->Unit(benchmark::kMillisecond);
