// Fuzz target: dictionary documents read from memory through OpenCV's file
// storage, installed in the decoder and used for one detection of the first
// code's own image.
//
// The storage documents are composed here (YAML or JSON) rather than taken
// raw: OpenCV 4.6's own parsers crash or loop on malformed syntax (the XML
// header "<?xml version=" followed by a NUL dereferences null), which is not
// the reader's fault. The composed documents vary what the reader must judge:
// missing keys, counts and sides out of range or of the wrong kind, and codes
// of the wrong length or with cells other than 0 and 1.
#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "aruco/codedictionary.h"
#include "aruco/dictionarymarkerdecoder.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A count entry: mostly small numbers (negative ones too), sometimes large
// ones, a text or a real.
std::string countValue(Bytes& in, bool json) {
  const uint8_t kind = in.next();
  switch (kind % 8) {
    case 0: return json ? "\"x\"" : "x";
    case 1: return std::to_string(static_cast<int>(in.next()) << 16);
    case 2: return std::to_string(static_cast<double>(static_cast<int8_t>(in.next())) / 4.0);
    default: return std::to_string(static_cast<int>(static_cast<int8_t>(in.next())));
  }
}

// A code text: cells mostly 0 and 1, now and then another character.
std::string codeValue(Bytes& in) {
  static const char cells[] = {'0', '1', '0', '1', '0', '1', '2', ' '};
  std::string code;
  const int length = in.next() % 80;
  for (int i = 0; i < length; ++i) code.push_back(cells[in.next() % sizeof(cells)]);
  return code;
}

std::string compose(Bytes& in) {
  const bool json = in.next() % 2 == 0;
  std::string document = json ? "{\n" : "%YAML:1.0\n---\n";
  bool first = true;
  auto entry = [&](const std::string& key, const std::string& value) {
    if (json) document += std::string(first ? "" : ",\n") + "\"" + key + "\": " + value;
    else document += key + ": " + value + "\n";
    first = false;
  };
  const uint8_t present = in.next();
  if (present & 1) entry("nmarkers", countValue(in, json));
  if (present & 2) entry("markersize", countValue(in, json));
  if (present & 4) entry("tau0", countValue(in, json));
  for (int i = 0; !in.done() && i < 64; ++i) {
    const int index = (present & 8) ? in.next() % 72 : i;
    entry("marker_" + std::to_string(index), "\"" + codeValue(in) + "\"");
  }
  if (json) document += "\n}\n";
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    cv::redirectError([](int, const char*, const char*, const char*, int, void*) { return 0; });
    return true;
  }();
  (void)quiet;
  Bytes in(data, size);
  aruco::CodeDictionary dictionary;
  try {
    const cv::FileStorage storage(compose(in), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    dictionary.readFromStorage(storage);
  } catch (const cv::Exception&) {
    return 0;  // the storage's own error, e.g. for a key given twice
  }
  if (dictionary.codes.empty()) return 0;
  // Both the minimum distance (quadratic in the codes, linear in their
  // cells) and the correcting search of a detection (linear) grow with the
  // dictionary: only dictionaries whose code pairs hold at most 2^20 cells
  // are measured and decoded with correction; larger ones are decoded
  // without correction, which looks codes up in the tree only.
  const uint64_t codeCount = dictionary.codes.size();
  const uint64_t pairCells = codeCount * codeCount * dictionary.codes.front().cellCount();
  const bool small = codeCount <= 256 && pairCells <= (uint64_t{1} << 20);
  if (small) dictionary.computeMinimumDistance();
  if (!aruco::DictionaryMarkerDecoder::loadDictionary(dictionary, small ? 1.0f : 0.0f)) return 0;
  const aruco::RotatedBitCode& first = dictionary.codes.front();
  int rotation = -1;
  aruco::DictionaryMarkerDecoder::detect(first.renderImage(static_cast<int>(first.getSide() + 2) * 4), rotation);
  return 0;
}
