// The marker detector on grey images of up to 256 x 256 from the input. The
// first bytes choose the threshold and refinement methods, their parameters,
// the warp and size settings, the id reader (built-in, or one that accepts
// every candidate so that refinement runs on arbitrary contours) and whether
// a distorting camera takes part; the rest are the pixels.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <opencv2/core.hpp>

#include "aruco/markerdetector.h"

namespace {

int acceptEverything(const cv::Mat& canonical, int& rotations) {
  rotations = canonical.empty() ? 0 : canonical.at<uchar>(0, 0) % 4;
  return canonical.empty() ? -1 : canonical.at<uchar>(canonical.rows / 2, canonical.cols / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 10;
  if (size < kHeader) return 0;
  const uint8_t* h = data;
  aruco::MarkerDetector detector;
  detector.thresholdMethod = h[0] % 4;  // 3 is no method: the output stays empty
  detector.cornerMethod = h[1] % 4;
  detector.lockedCorners = (h[1] & 0x10) != 0;
  detector.thresholdParam1 = detector.thresholdMethod == aruco::MarkerDetector::FIXED_THRES ? h[2] : h[2] % 24 + 0.5 * (h[3] & 1);
  detector.thresholdParam2 = static_cast<int>(h[3] >> 1) - 20;
  detector.thresholdParam1Range = 0.5 * (h[4] % 4);
  const bool everything = (h[4] & 0x10) != 0;
  const bool camera = (h[4] & 0x20) != 0;
  if (everything) detector.markerIdReader = &acceptEverything;
  try {
    detector.setWarpSize(h[5] % 80);
    detector.setMinMaxSize((h[6] % 100 + 1) / 100.0f, (h[7] % 100 + 1) / 100.0f);
  } catch (const cv::Exception&) {
    // Refused settings keep the defaults.
  }
  const int rows = h[8] % 256 + 1;
  const int cols = h[9] % 256 + 1;
  cv::Mat image(rows, cols, CV_8UC1, cv::Scalar(255));
  const size_t pixels = std::min(size - kHeader, image.total());
  std::memcpy(image.data, data + kHeader, pixels);

  cv::Mat K, D;
  if (camera) {
    K = (cv::Mat_<float>(3, 3) << 200, 0, cols / 2.0f, 0, 200, rows / 2.0f, 0, 0, 1);
    D = (cv::Mat_<float>(5, 1) << -0.2f, 0.05f, 0.001f, 0, 0);
  }
  std::vector<aruco::Marker> markers;
  try {
    detector.detect(image, markers, K, D, camera ? 0.1f : -1.0f, (h[1] & 0x20) != 0);
  } catch (const cv::Exception&) {
    // OpenCV refuses some settings on small images (window or block sizes).
    return 0;
  }
  for (const aruco::Marker& m : markers)
    if (m.size() != 4 || m.id == -1) __builtin_trap();
  return 0;
}
