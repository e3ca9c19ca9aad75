#include "aruco/dictionarymarkerdecoder.h"

#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace aruco {

namespace {

struct DecoderState {
  std::recursive_mutex mutex;
  CodeDictionary dictionary;
  CodeSearchTree searchTree;
  uint32_t codeSide = 0;
  uint32_t cellsWithBorder = 0;
  uint32_t correctionDistance = 0;
  cv::Mat grey;
  cv::Mat binary;
};

DecoderState& state() {
  static DecoderState instance;
  return instance;
}

// trunc(float((tau0 − 1) / 2) · rate). The quotient is taken in 64 bits, so
// every stored tau0 gives its value (tau0 0 gives 0); products that are
// negative or not a number give 0, larger ones the largest distance.
uint32_t correctionDistanceFor(uint32_t tau0, float rate) {
  const int64_t half = (static_cast<int64_t>(tau0) - 1) / 2;
  const float product = static_cast<float>(half) * rate;
  if (!(product > 0.0f)) return 0;
  if (product >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(product);
}

uint32_t countNonZero(const cv::Mat& binary, int x, int y, int width) {
  uint32_t count = 0;
  for (int row = y; row < y + width; ++row) {
    const uchar* pixels = binary.ptr<uchar>(row) + x;
    for (int col = 0; col < width; ++col) count += pixels[col] != 0;
  }
  return count;
}

// True when the 8-bit image holds cells × cells squares of the cell width
// (a width of 0 holds nothing: every cell then reads as clear).
bool holdsCells(const cv::Mat& binary, int cellWidth, int cells) {
  if (cellWidth <= 0 || binary.type() != CV_8UC1) return false;
  const int64_t extent = int64_t{cellWidth} * cells;
  return binary.rows >= extent && binary.cols >= extent;
}

}  // namespace

bool DictionaryMarkerDecoder::loadDictionary(const CodeDictionary& dictionary, float correctionRate) {
  if (dictionary.codes.empty()) return false;
  DecoderState& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.dictionary = dictionary;
  s.codeSide = dictionary.codes.front().getSide();
  s.cellsWithBorder = s.codeSide + 2;
  s.correctionDistance = correctionDistanceFor(dictionary.tau0, correctionRate);
  s.searchTree.load(s.dictionary);
  return true;
}

bool DictionaryMarkerDecoder::loadDictionary(const std::string& path, float correctionRate) {
  CodeDictionary dictionary;
  dictionary.readFromFile(path);
  return loadDictionary(dictionary, correctionRate);
}

int DictionaryMarkerDecoder::detect(const cv::Mat& image, int& rotation) {
  DecoderState& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (s.cellsWithBorder == 0 || image.empty() || image.cols < image.rows) return -1;
  if (image.type() == CV_8UC1) {
    s.grey = image;
  } else {
    cv::cvtColor(image, s.grey, cv::COLOR_BGR2GRAY);
  }
  cv::threshold(s.grey, s.binary, 125, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  s.grey.release();  // never keep the caller's pixels alive
  const int cellWidth = s.binary.rows / static_cast<int>(s.cellsWithBorder);
  const RotatedBitCode code = readCode(s.binary, cellWidth);

  for (int r = 0; r < 4; ++r) {
    uint32_t position = 0;
    if (s.searchTree.lookup(code.getId(r), position)) {
      rotation = r;
      return static_cast<int>(position);
    }
  }
  // Equal codes have equal ids, so with no id found no code is at distance
  // 0: without correction the linear nearest-code search cannot succeed.
  if (s.correctionDistance == 0) return -1;
  int position = -1;
  int nearestRotation = 0;
  const uint32_t distance = s.dictionary.distance(code, position, nearestRotation);
  // A distance search that found nothing below n·n leaves the position unset.
  if (position >= 0 && distance <= s.correctionDistance) {
    rotation = nearestRotation;
    return position;
  }
  return -1;
}

RotatedBitCode DictionaryMarkerDecoder::readCode(const cv::Mat& binary, int cellWidth) {
  std::lock_guard<std::recursive_mutex> lock(getMutex());
  const uint32_t n = getCodeSide();
  RotatedBitCode code(n);
  if (!holdsCells(binary, cellWidth, static_cast<int>(getCellsWithBorder()))) return code;
  const uint32_t half = static_cast<uint32_t>(cellWidth * cellWidth) / 2;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) {
      const int x = cellWidth * static_cast<int>(j + 1);
      const int y = cellWidth * static_cast<int>(i + 1);
      if (countNonZero(binary, x, y, cellWidth) > half) code.set(i * n + j, true, true);
    }
  return code;
}

bool DictionaryMarkerDecoder::hasBlackBorder(const cv::Mat& binary, int cellWidth) {
  std::lock_guard<std::recursive_mutex> lock(getMutex());
  const int cells = static_cast<int>(getCellsWithBorder());
  if (cellWidth == 0) return true;  // empty squares hold no white pixel
  if (!holdsCells(binary, cellWidth, cells)) return false;
  const uint32_t half = static_cast<uint32_t>(cellWidth * cellWidth) / 2;
  auto isWhite = [&](int x, int y) { return countNonZero(binary, x * cellWidth, y * cellWidth, cellWidth) > half; };
  for (int y = 0; y < cells; ++y) {
    if (y == 0 || y == cells - 1) {
      for (int x = 0; x < cells; ++x)
        if (isWhite(x, y)) return false;
    } else if (isWhite(0, y) || isWhite(cells - 1, y)) {
      return false;
    }
  }
  return true;
}

std::recursive_mutex& DictionaryMarkerDecoder::getMutex() { return state().mutex; }
const CodeDictionary& DictionaryMarkerDecoder::getDictionary() { return state().dictionary; }
const CodeSearchTree& DictionaryMarkerDecoder::getSearchTree() { return state().searchTree; }
uint32_t DictionaryMarkerDecoder::getCodeSide() { return state().codeSide; }
uint32_t DictionaryMarkerDecoder::getCellsWithBorder() { return state().cellsWithBorder; }
uint32_t DictionaryMarkerDecoder::getCorrectionDistance() { return state().correctionDistance; }

}  // namespace aruco
