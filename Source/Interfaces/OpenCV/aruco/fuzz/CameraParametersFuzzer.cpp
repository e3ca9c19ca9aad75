// Camera-parameter files from the input: the text reader on a stream over
// the bytes and the storage reader on an in-memory OpenCV storage document.
// Errors are the readers' cv::Exception values; anything else is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include <opencv2/core.hpp>

#include "aruco/cameraparameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  aruco::CameraParameters fromText;
  std::istringstream stream(text);
  fromText.readFromFile(stream);
  if (fromText.isValid()) {
    double m[16];
    try {
      fromText.glGetProjectionMatrix(fromText.imageSize, cv::Size(64, 48), m, 0.01, 100, false);
      fromText.resize(cv::Size(32, 24));
    } catch (const cv::Exception&) {
    }
  }

  // OpenCV 4.6's in-memory XML parser crashes on NUL bytes inside an
  // attribute value (its own fault, not the reader's), so the storage
  // reader only sees inputs without them.
  if (text.find('\0') != std::string::npos) return 0;
  aruco::CameraParameters fromStorage;
  try {
    cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    fromStorage.readFromXML(storage, "memory");
    fromStorage.resize(cv::Size(32, 24));
  } catch (const std::exception&) {
    // The readers' cv::Exception values, and the standard exceptions that
    // OpenCV's parser throws on some malformed documents.
  }
  return 0;
}
