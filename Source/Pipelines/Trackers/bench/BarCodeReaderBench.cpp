// One frame of the bar-code reader node (region conversion and decoding of a
// QR code in a 640 x 480 RGBA frame) against zxing's ReadBarcode on the same
// grey region with the same hints.
#include <benchmark/benchmark.h>

#include <memory>

#include <ZXing/ReadBarcode.h>
#include <opencv2/imgproc.hpp>

#include "CodeImages.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "QR/KRVZXINGCameraImage.h"
#include "Trackers/KRVBarCodeReader_v1.h"

namespace {

using namespace KRV;

// The code's corner sits at (200, 150), within the region from (160, 120) to (480, 360), so the
// rendered code can be at most 280 pixels wide and 210 high before the region cuts it off.
std::shared_ptr<ImageRGBA> frameRGBA() {
  cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
  const cv::Mat code = Testing::renderModules(Testing::encodeQR("kw:poster-test/7"), 4);
  code.copyTo(frame(cv::Rect(200, 150, code.cols, code.rows)));
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(640, 480);
  // The view borrows the image's own pixels; as its size and type already match the conversion's
  // output, OpenCV writes straight into them instead of allocating a new buffer.
  cv::Mat view(480, 640, CV_8UC4, image->getPixels());
  cv::cvtColor(frame, view, cv::COLOR_GRAY2RGBA);
  return image;
}

Json::Value configuration() {
  Json::Value config;
  config["parameters"]["formats"].append("QR_CODE");
  // As fractions of 640 x 480 these give left 160, top 120, width 320 and height 240, the
  // rectangle the reference cuts out in pixels, so both must change together.
  config["parameters"]["regionOfInterest"]["left"] = 0.25;
  config["parameters"]["regionOfInterest"]["top"] = 0.25;
  config["parameters"]["regionOfInterest"]["width"] = 0.5;
  config["parameters"]["regionOfInterest"]["height"] = 0.5;
  return config;
}

void BM_BarCodeReaderFrame(benchmark::State& state) {
  BarCodeReader_v1 node;
  node.load(configuration());
  const auto image = frameRGBA();
  for (auto _ : state) {
    node.setImageInput(image);
    benchmark::DoNotOptimize(node.apply());
  }
  state.counters["decoded"] = node.getBarCodeResult()["valid"].asBool() ? 1 : 0;
}

void BM_BarCodeReaderFrame_Reference(benchmark::State& state) {
  BarCodeReader reader;
  setBarCodeHints(reader, {"QR_CODE"}, false);
  const auto image = frameRGBA();
  const cv::Rect rect(160, 120, 320, 240);
  const cv::Mat rgba(480, 640, CV_8UC4, image->getPixels());
  ImageGREY grey;
  grey.allocate(320, 240);
  cv::Mat greyView(240, 320, CV_8UC1, grey.getPixels());
  bool decoded = false;
  for (auto _ : state) {
    // Converted inside the timed loop because the node's time includes its region conversion too;
    // the result lands in grey through greyView.
    cv::cvtColor(rgba(rect), greyView, cv::COLOR_RGBA2GRAY);
    const ZXing::Result result = ZXing::ReadBarcode(ZXINGCameraImage(grey).view(), reader.getHints());
    decoded = result.isValid();
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["decoded"] = decoded ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_BarCodeReaderFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarCodeReaderFrame_Reference)->Unit(benchmark::kMillisecond);
