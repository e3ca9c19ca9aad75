// Fuzz target: dictionary documents read from memory through OpenCV's file
// storage (XML, YAML or JSON, as the text starts), installed in the decoder
// and used for one detection of the first code's own image.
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
  aruco::CodeDictionary dictionary;
  try {
    const cv::FileStorage storage(std::string(reinterpret_cast<const char*>(data), size),
                                  cv::FileStorage::READ | cv::FileStorage::MEMORY);
    dictionary.readFromStorage(storage);
  } catch (const cv::Exception&) {
    return 0;  // the parser's own error for a malformed document
  }
  if (dictionary.codes.empty()) return 0;
  // Both the minimum distance (quadratic in the codes) and the correcting
  // search of a detection (linear) grow with the dictionary: large documents
  // are decoded without correction, which looks codes up in the tree only.
  const bool small = dictionary.codes.size() <= 256;
  if (small) dictionary.computeMinimumDistance();
  if (!aruco::DictionaryMarkerDecoder::loadDictionary(dictionary, small ? 1.0f : 0.0f)) return 0;
  const aruco::RotatedBitCode& first = dictionary.codes.front();
  int rotation = -1;
  aruco::DictionaryMarkerDecoder::detect(first.renderImage(static_cast<int>(first.getSide() + 2) * 4), rotation);
  return 0;
}
