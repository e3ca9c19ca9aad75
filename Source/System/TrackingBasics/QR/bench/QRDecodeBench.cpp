// Decoding one code per frame: the QR decode action on a 1280×720 frame with
// a turned QR code against bare zxing-cpp with the same hints (the action's
// own share is its lookups, the hint check and the result copy), and the
// action reading an EAN-13 against OpenCV contrib's bar-code detector on the
// same frame. Counter `decoded`: 1 when the run's last frame was read.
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

cv::Mat eanFrame() {
  return blurred(placeInFrame(renderWithZXing(ZXing::BarcodeFormat::EAN13, "4006381333931", 4), kFrame, 8.0), 0.8);
}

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

void BM_EAN13Decode(benchmark::State& state) { runAction(state, eanFrame(), "EAN_13"); }
void BM_EAN13Decode_Reference(benchmark::State& state) {
  const cv::Mat frame = eanFrame();
  cv::barcode::BarcodeDetector detector;
  std::vector<std::string> texts;
  std::vector<cv::barcode::BarcodeType> types;
  std::vector<cv::Point2f> corners;
  detector.detectAndDecode(frame, texts, types, corners);  // its set-up, untimed
  bool decoded = false;
  for (auto _ : state) {
    decoded = detector.detectAndDecode(frame, texts, types, corners) && !texts.empty() &&
              texts.front() == "4006381333931";
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["decoded"] = decoded ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_QRDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QRDecode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EAN13Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EAN13Decode_Reference)->Unit(benchmark::kMillisecond);
