// Camera-parameter files from the input: the text reader on a stream over
// the bytes, and the storage reader on in-memory OpenCV storage documents
// whose entries the bytes choose.
//
// The storage documents are composed here (YAML or JSON) rather than taken
// raw: OpenCV 4.6's own parsers crash or loop on malformed syntax (for
// example the XML "<?xml vey=" dereferences null), which is not the
// reader's fault. The composed documents vary what the reader must judge:
// missing keys, sizes, matrix shapes, element types, declared element counts
// against the data given, and entries that are no matrix at all.
// Errors are the readers' cv::Exception values; anything else is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include <opencv2/core.hpp>

#include "aruco/cameraparameters.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  int32_t next32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | next();
    return static_cast<int32_t>(v);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::string number(Bytes& in) {
  switch (in.next() % 4) {
    case 0: return std::to_string(static_cast<int>(static_cast<int8_t>(in.next())));
    case 1: return std::to_string(in.next32());
    case 2: return std::to_string(static_cast<double>(in.next32()) / 1000.0);
    default: return "1e" + std::to_string(static_cast<int>(static_cast<int8_t>(in.next())));
  }
}

// A matrix entry (or something else in its place) in YAML or JSON.
std::string matrixValue(Bytes& in, bool json) {
  const uint8_t kind = in.next();
  if (kind % 8 == 0) return json ? "\"text\"" : "text";
  if (kind % 8 == 1) return number(in);
  const int rows = static_cast<int8_t>(in.next()) % 12;
  const int cols = static_cast<int8_t>(in.next()) % 12;
  const char* depths[] = {"u", "c", "w", "s", "i", "f", "d"};
  std::string dt = depths[in.next() % 7];
  if (in.next() % 4 == 0) dt = std::to_string(in.next() % 4 + 1) + dt;
  const int count = in.next() % 40;
  std::string data;
  for (int i = 0; i < count; ++i) data += (i ? ", " : "") + number(in);
  if (json)
    return "{ \"type_id\": \"opencv-matrix\", \"rows\": " + std::to_string(rows) + ", \"cols\": " +
           std::to_string(cols) + ", \"dt\": \"" + dt + "\", \"data\": [" + data + "] }";
  return "!!opencv-matrix\n  rows: " + std::to_string(rows) + "\n  cols: " + std::to_string(cols) + "\n  dt: " + dt +
         "\n  data: [" + data + "]";
}

std::string composeDocument(Bytes& in) {
  const bool json = in.next() & 1;
  const uint8_t present = in.next();
  std::string entries[4];
  const char* keys[4] = {"image_width", "image_height", "camera_matrix", "distortion_coefficients"};
  entries[0] = number(in);
  entries[1] = number(in);
  entries[2] = matrixValue(in, json);
  entries[3] = matrixValue(in, json);
  std::string text = json ? "{\n" : "%YAML:1.0\n";
  bool first = true;
  for (int k = 0; k < 4; ++k) {
    if (!(present >> k & 1)) continue;
    if (json) {
      text += std::string(first ? "" : ",\n") + "  \"" + keys[k] + "\": " + entries[k];
    } else {
      text += std::string(keys[k]) + ": " + entries[k] + "\n";
    }
    first = false;
  }
  return text + (json ? "\n}\n" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  aruco::CameraParameters fromText;
  std::istringstream stream(text);
  fromText.readFromFile(stream);
  if (fromText.isValid()) {
    double m[16];
    fromText.glGetProjectionMatrix(fromText.imageSize, cv::Size(64, 48), m, 0.01, 100, false);
    fromText.resize(cv::Size(32, 24));
  }

  Bytes bytes(data, size);
  const std::string document = composeDocument(bytes);
  aruco::CameraParameters fromStorage;
  try {
    cv::FileStorage storage(document, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    fromStorage.readFromXML(storage, "memory");
    fromStorage.resize(cv::Size(32, 24));
  } catch (const cv::Exception&) {
    // The reader's errors, and OpenCV's for entries it cannot convert.
  }
  return 0;
}
