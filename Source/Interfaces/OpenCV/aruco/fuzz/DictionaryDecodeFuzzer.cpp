// Fuzz target: the dictionary decoder on canonical images of any shape.
// Byte 0 gives the code side (1…8), byte 1 the correction rate and whether
// the image has three channels, byte 2 the code count (1…8) whose bits follow;
// then one byte each of image rows and columns (0…127), then the pixels
// (zero where the input ends). readCode and hasBlackBorder also get a cell
// width from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "aruco/codedictionary.h"
#include "aruco/dictionarymarkerdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    cv::redirectError([](int, const char*, const char*, const char*, int, void*) { return 0; });
    return true;
  }();
  (void)quiet;
  if (size < 6) return 0;
  std::size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const uint32_t side = next() % 8 + 1;
  const uint8_t mode = next();
  const float rate = static_cast<float>(mode & 0x7f) / 32.0f;
  const bool colour = (mode & 0x80) != 0;
  const int count = next() % 8 + 1;

  aruco::CodeDictionary dictionary;
  dictionary.tau0 = side * side;
  for (int c = 0; c < count; ++c) {
    aruco::RotatedBitCode code(side);
    for (uint32_t p = 0; p < side * side; p += 8) {
      const uint8_t bits = next();
      for (uint32_t b = 0; b < 8 && p + b < side * side; ++b) code.set(p + b, ((bits >> b) & 1) != 0);
    }
    dictionary.codes.push_back(code);
  }
  const int rows = next() % 128;
  const int cols = next() % 128;
  const int cellWidth = next() % 32;
  cv::Mat image(rows, cols, colour ? CV_8UC3 : CV_8UC1, cv::Scalar::all(0));
  const std::size_t bytes = image.total() * image.elemSize();
  if (bytes > 0) std::copy_n(data + at, std::min(bytes, size - at), image.data);

  try {
    aruco::DictionaryMarkerDecoder::loadDictionary(dictionary, rate);
    int rotation = -1;
    aruco::DictionaryMarkerDecoder::detect(image, rotation);
    if (!colour) {
      aruco::DictionaryMarkerDecoder::readCode(image, cellWidth);
      aruco::DictionaryMarkerDecoder::hasBlackBorder(image, cellWidth);
    }
  } catch (const cv::Exception&) {
    // Only OpenCV's own refusals (none are expected for 8-bit images).
  }
  return 0;
}
