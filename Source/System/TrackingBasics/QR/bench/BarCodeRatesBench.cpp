// Decode rates on photographed-like frames: our reader (the global-histogram
// binariser, try-harder off, and with "tryHarder") against zxing-cpp with its
// defaults (the local-average binariser, try-harder and rotation on), the
// format set limited to the one format on both sides. Each format has a set
// of 640 x 480 frames, made once with a fixed seed: the code at a random
// size, turn and perspective, under uneven light and low contrast, blurred
// and noised. One iteration decodes the whole set. Counters: `rate` the share
// of frames read with the right text, `wrong` the frames read with another
// text (a wrong value, which must stay 0); the time is per set.
#include <benchmark/benchmark.h>

#include <ZXing/ReadBarcode.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/CodeImages.h"
#include "QR/KRVBarCodeReader.h"
#include "QR/KRVZXINGCameraImage.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

// One frame is 2 % of the rate, so smaller differences between two runs cannot show.
constexpr int kFramesPerSet = 50;
const cv::Size kFrame(640, 480);

// A picture and the text that was encoded into it, against which the decoded text is compared.
struct Frame {
  std::shared_ptr<ImageGREY> grey;
  std::string text;
};

// The alphabet must not be empty: the distribution includes both its ends, hence size - 1, which
// would wrap around for size 0.
std::string randomText(std::mt19937& rng, int length, const char* alphabet) {
  const std::string letters(alphabet);
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  std::string text;
  for (int i = 0; i < length; ++i) text += letters[pick(rng)];
  return text;
}

// Twelve random digits and their EAN-13 check digit.
std::string eanText(std::mt19937& rng) {
  std::string digits = randomText(rng, 12, "0123456789");
  // Digits at even indexes weigh 1, those at odd indexes 3. For 400638133393 the sums are 20 and
  // 23, so the total is 20 + 3 * 23 = 89 and the check digit 10 - 9 = 1. The outer % 10 turns the
  // 10 that a total ending in 0 gives into the digit 0.
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (digits[std::size_t(i)] - '0') * (i % 2 == 0 ? 1 : 3);
  return digits + char('0' + (10 - sum % 10) % 10);
}

// The code as a camera would see it on paper: placed at a random spot, turned,
// seen at a slant, lit unevenly (one side at 45-100 % of the other), printed
// with low contrast, out of focus and noisy.
cv::Mat photographed(const cv::Mat& code, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Every random value of a frame comes from the one generator passed in, so adding or removing a
  // draw changes all later frames of the set and makes rates incomparable with earlier runs.
  const auto between = [&](double a, double b) { return a + (b - a) * unit(rng); };
  cv::Mat frame(kFrame, CV_8UC1, cv::Scalar(255));
  // The corner lies between 10 % and 90 % of the free space: a code 200 pixels wide leaves 440, so
  // x is 44 to 396. A code larger than the frame leaves none, starts at 0 and is cropped by the
  // rectangle below.
  const int x = int(between(0.1, 0.9) * std::max(0, kFrame.width - code.cols));
  const int y = int(between(0.1, 0.9) * std::max(0, kFrame.height - code.rows));
  const cv::Rect place(x, y, std::min(code.cols, kFrame.width), std::min(code.rows, kFrame.height));
  code(cv::Rect(0, 0, place.width, place.height)).copyTo(frame(place));
  const cv::Point2f centre(float(x + place.width / 2), float(y + place.height / 2));
  cv::Mat turn = cv::getRotationMatrix2D(centre, between(-30.0, 30.0), 1.0);
  // White fills the corners that the turn brings in from outside, so they look like more paper.
  cv::warpAffine(frame, frame, turn, kFrame, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  // Each corner of the frame moves by up to 6 % of its size, that is 38.4 pixels sideways and 28.8
  // up or down, each on its own; the four unequal shifts make the slant.
  const float w = float(kFrame.width), h = float(kFrame.height), s = 0.06f;
  const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  cv::Point2f to[4];
  for (int i = 0; i < 4; ++i)
    to[i] = from[i] + cv::Point2f(float(between(-s, s)) * w, float(between(-s, s)) * h);
  cv::warpPerspective(frame, frame, cv::getPerspectiveTransform(from, to), kFrame, cv::INTER_LINEAR,
                      cv::BORDER_REPLICATE);
  // Paper and ink under light that falls off across the frame.
  const double black = between(30.0, 80.0), white = between(170.0, 235.0), dark = between(0.45, 1.0);
  const double angle = between(0.0, 6.2832);
  cv::Mat lit(kFrame, CV_32F);
  for (int r = 0; r < kFrame.height; ++r)
    for (int c = 0; c < kFrame.width; ++c) {
      // The pixel's offset from the centre, projected on the light's direction and scaled to lie
      // around 0.5. At angle 0 it runs from about 0.21 at the left edge to 0.79 at the right, so
      // with dark = 0.45 the light goes from about 0.57 to 0.88.
      const double along = 0.5 + ((c - w / 2) * std::cos(angle) + (r - h / 2) * std::sin(angle)) / (w + h);
      const double light = dark + (1.0 - dark) * std::clamp(along, 0.0, 1.0);
      // Ink (0) becomes black and paper (255) white before the light dims both: with black 50,
      // white 200 and light 0.8 they end at 40 and 160. Grey edge pixels from the warps land in
      // between.
      lit.at<float>(r, c) = float((black + (white - black) * frame.at<uchar>(r, c) / 255.0) * light);
    }
  cv::Mat eight;
  lit.convertTo(eight, CV_8U);
  // Blur comes before noise, as the lens comes before the sensor; the other way round the blur
  // would smooth the noise away. The noise gets its own seed from the generator and so repeats
  // from run to run.
  return noisy(blurred(eight, between(0.5, 1.3)), between(2.0, 7.0), rng());
}

std::vector<Frame> makeSet(ZXing::BarcodeFormat format) {
  // Each format has its own seed, so its frames do not depend on which benchmarks run or in which
  // order.
  std::mt19937 rng(20270101u + unsigned(format));
  std::vector<Frame> frames;
  std::uniform_int_distribution<int> modules(2, 4);
  for (int i = 0; i < kFramesPerSet; ++i) {
    std::string text;
    cv::Mat code;
    switch (format) {
      case ZXing::BarcodeFormat::QRCode:
        text = randomText(rng, 24, "abcdefghijklmnopqrstuvwxyz0123456789:/-");
        // The distribution gives 2 to 4; QR and Data Matrix add one and so are drawn with 3 to 5.
        code = renderModules(encodeQR(text), modules(rng) + 1);
        break;
      case ZXing::BarcodeFormat::EAN13:
        text = eanText(rng);
        code = renderWithZXing(format, text, modules(rng));
        break;
      case ZXing::BarcodeFormat::Code128:
        text = randomText(rng, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        code = renderWithZXing(format, text, modules(rng));
        break;
      default:  // Data Matrix
        text = randomText(rng, 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        code = renderWithZXing(format, text, modules(rng) + 1);
        break;
    }
    frames.push_back({toGrey(photographed(code, rng)), text});
  }
  return frames;
}

// Builds a format's set on the first request and keeps it until the program ends. Google Benchmark
// may call a benchmark function several times to settle its iteration count, and each call then
// finds the same frames. References stay good while other formats are added, because a std::map
// does not move its elements.
const std::vector<Frame>& frameSet(ZXing::BarcodeFormat format) {
  static std::map<ZXing::BarcodeFormat, std::vector<Frame>> sets;
  auto found = sets.find(format);
  if (found == sets.end()) found = sets.emplace(format, makeSet(format)).first;
  return found->second;
}

// The pointer leads into the table's own string and is good only as long as the table is. A format
// missing from the table gives "?", which the hint setter would refuse as an unknown name.
const char* tableName(ZXing::BarcodeFormat format) {
  for (const auto& [name, tableFormat] : barCodeFormatTable())
    if (tableFormat == format) return name.c_str();
  return "?";
}

// The decode callable returns true when it read something and then has filled in the text; false
// means unread. The frame set is fetched before the loop, so making it is not timed.
template <typename Decode>
void runSet(benchmark::State& state, ZXing::BarcodeFormat format, const char* side, Decode decode) {
  const std::vector<Frame>& frames = frameSet(format);
  int right = 0, wrong = 0;
  for (auto _ : state) {
    // Starting again at each pass leaves the counts of one pass, whatever the number of
    // iterations.
    right = wrong = 0;
    for (const Frame& frame : frames) {
      std::string text;
      // An unread frame adds to neither count: 45 right, 2 wrong and 3 unread give a rate of 90
      // and wrong = 2.
      if (decode(*frame.grey, text)) (text == frame.text ? right : wrong) += 1;
    }
    benchmark::ClobberMemory();
  }
  const double rate = 100.0 * right / double(frames.size());
  state.counters["rate"] = rate;
  state.counters["wrong"] = wrong;
  char label[96];
  std::snprintf(label, sizeof label, "%s %s: %.0f %% of %zu frames", tableName(format), side, rate, frames.size());
  state.SetLabel(label);
}

void ours(benchmark::State& state, ZXing::BarcodeFormat format, bool tryHarder) {
  BarCodeReader reader;
  // Installed once before the timed loop, so the time holds decoding alone and not the hint
  // set-up.
  setBarCodeHints(reader, {tableName(format)}, tryHarder);
  runSet(state, format, tryHarder ? "ours, tryHarder" : "ours", [&](const ImageGREY& grey, std::string& text) {
    try {
      // A missing code and a damaged one both arrive as this exception and count as unread, with
      // the cost of the throw in the measured time. Another exception type would end the
      // benchmark.
      text = decodeBarCode(reader, grey).getValue();
      return true;
    } catch (const BarCodeException&) {
      return false;
    }
  });
}

void zxingDefaults(benchmark::State& state, ZXing::BarcodeFormat format) {
  const ZXing::DecodeHints hints = ZXing::DecodeHints().setFormats(format);
  runSet(state, format, "zxing-cpp defaults", [&](const ImageGREY& grey, std::string& text) {
    // The adapter is a temporary, but the view points into the grey image's buffer, which the
    // frame set keeps alive.
    const ZXing::Result result = ZXing::ReadBarcode(ZXINGCameraImage(grey).view(), hints);
    if (!result.isValid()) return false;
    text = result.text();
    return true;
  });
}

constexpr auto kQR = ZXing::BarcodeFormat::QRCode;
constexpr auto kEAN13 = ZXing::BarcodeFormat::EAN13;
constexpr auto kCode128 = ZXing::BarcodeFormat::Code128;
constexpr auto kDataMatrix = ZXing::BarcodeFormat::DataMatrix;

// The three runs of a format share one cached set, so their rates compare the same frames.
void BM_PhotographedQR(benchmark::State& state) { ours(state, kQR, false); }
void BM_PhotographedQR_Reference(benchmark::State& state) { zxingDefaults(state, kQR); }
void BM_PhotographedQRTryHarder(benchmark::State& state) { ours(state, kQR, true); }
void BM_PhotographedEAN13(benchmark::State& state) { ours(state, kEAN13, false); }
void BM_PhotographedEAN13_Reference(benchmark::State& state) { zxingDefaults(state, kEAN13); }
void BM_PhotographedEAN13TryHarder(benchmark::State& state) { ours(state, kEAN13, true); }
void BM_PhotographedCode128(benchmark::State& state) { ours(state, kCode128, false); }
void BM_PhotographedCode128_Reference(benchmark::State& state) { zxingDefaults(state, kCode128); }
void BM_PhotographedCode128TryHarder(benchmark::State& state) { ours(state, kCode128, true); }
void BM_PhotographedDataMatrix(benchmark::State& state) { ours(state, kDataMatrix, false); }
void BM_PhotographedDataMatrix_Reference(benchmark::State& state) { zxingDefaults(state, kDataMatrix); }
void BM_PhotographedDataMatrixTryHarder(benchmark::State& state) { ours(state, kDataMatrix, true); }

}  // namespace

// A time covers 50 frames: 100 ms here means 2 ms per frame.
BENCHMARK(BM_PhotographedQR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedQR_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedQRTryHarder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedEAN13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedEAN13_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedEAN13TryHarder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedCode128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedCode128_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedCode128TryHarder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedDataMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedDataMatrix_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotographedDataMatrixTryHarder)->Unit(benchmark::kMillisecond);
