// Reading one marker candidate's id, as the marker detection does for every
// quadrilateral it finds: the dictionary decoder on a 48×48 canonical image
// (a 4×4 code, turned once) with the 50 codes of OpenCV's DICT_4X4_50,
// against the same steps written with OpenCV's marker module: Otsu, cell
// counts and `Dictionary::identify` without correction. Counter `found`:
// 1 when the last read gave the marker's id. OpenCV runs on one thread.
#include <benchmark/benchmark.h>

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include "aruco/codedictionary.h"
#include "aruco/dictionarymarkerdecoder.h"
#include "aruco/rotatedbitcode.h"

namespace {

constexpr int kMarker = 37;
constexpr int kCell = 8;

const cv::Ptr<cv::aruco::Dictionary>& openCVDictionary() {
  static const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
  return dictionary;
}

aruco::CodeDictionary sameCodes() {
  aruco::CodeDictionary dictionary;
  const cv::Ptr<cv::aruco::Dictionary>& reference = openCVDictionary();
  for (int i = 0; i < reference->bytesList.rows; ++i) {
    const cv::Mat bits = cv::aruco::Dictionary::getBitsFromByteList(reference->bytesList.row(i), 4);
    aruco::RotatedBitCode code(4);
    for (int p = 0; p < 16; ++p) code.set(static_cast<uint32_t>(p), bits.at<uchar>(p / 4, p % 4) != 0);
    dictionary.codes.push_back(code);
  }
  return dictionary;
}

cv::Mat candidate(const aruco::CodeDictionary& dictionary) {
  cv::Mat image = dictionary.codes[kMarker].renderImage(6 * kCell);
  cv::rotate(image, image, cv::ROTATE_90_CLOCKWISE);
  return image;
}

void BM_DictionaryDecode(benchmark::State& state) {
  cv::setNumThreads(1);
  const aruco::CodeDictionary dictionary = sameCodes();
  aruco::DictionaryMarkerDecoder::loadDictionary(dictionary, 0.0f);
  const cv::Mat image = candidate(dictionary);
  int id = -1;
  for (auto _ : state) {
    int rotation = 0;
    id = aruco::DictionaryMarkerDecoder::detect(image, rotation);
    benchmark::DoNotOptimize(id);
  }
  state.counters["found"] = id == kMarker ? 1 : 0;
}

void BM_DictionaryDecode_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat image = candidate(sameCodes());
  const cv::Ptr<cv::aruco::Dictionary>& dictionary = openCVDictionary();
  cv::Mat binary;
  cv::Mat bits(4, 4, CV_8UC1);
  int id = -1;
  for (auto _ : state) {
    cv::threshold(image, binary, 125, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        bits.at<uchar>(i, j) =
            cv::countNonZero(binary(cv::Rect((j + 1) * kCell, (i + 1) * kCell, kCell, kCell))) > kCell * kCell / 2;
    int rotation = 0;
    if (!dictionary->identify(bits, id, rotation, 0.0)) id = -1;
    benchmark::DoNotOptimize(id);
  }
  state.counters["found"] = id == kMarker ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_DictionaryDecode);
BENCHMARK(BM_DictionaryDecode_Reference);
