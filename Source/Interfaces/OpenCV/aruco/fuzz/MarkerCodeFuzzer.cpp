// The built-in id reader on canonical images of any shape and type from the
// input: two bytes of height and width, one of type, then the pixels.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <opencv2/core.hpp>

#include "aruco/arucofidmarkers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int rows = data[0] % 129;
  const int cols = data[1] % 129;
  const int types[] = {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC1, CV_32FC1};
  const int type = types[data[2] % 5];
  data += 3;
  size -= 3;
  cv::Mat image(rows, cols, type, cv::Scalar::all(0));
  const size_t bytes = image.total() * image.elemSize();
  if (bytes > 0) std::memcpy(image.data, data, std::min(bytes, size));
  if (type == CV_32FC1) cv::patchNaNs(image, 0);
  int rotations = -1;
  try {
    const int id = aruco::FiducidalMarkers::getMarkerId(image, rotations);
    if (id < -1 || id > 1023 || (id != -1 && (rotations < 0 || rotations > 3))) __builtin_trap();
  } catch (const cv::Exception&) {
    // Types the grey conversion or Otsu's threshold refuse.
  }
  return 0;
}
