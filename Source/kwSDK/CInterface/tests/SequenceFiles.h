#pragma once
// The files the rendered-sequence writers of the C tests share: a pose as
// one text line's numbers, and the inject source's pinhole calibration.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "Math/KRVEuclideanTransform.h"

namespace kwtest {

// R row by row, then t, each number after a space.
inline void writePose(std::ostream& out, const KRV::EuclideanTransform& pose) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out << ' ' << R(r, c);
  out << ' ' << t[0] << ' ' << t[1] << ' ' << t[2];
}

// "calibration.json" in the folder: a distortion-free camera of the given
// size and focal length in pixels whose principal point lies where the
// renderers (pixel centres at integers) put the image centre; in the SDK's
// convention (centres at i + 0.5) that is half a pixel further.
inline void writePinholeCalibration(const std::filesystem::path& folder, int width, int height, double focal) {
  std::ofstream calibration(folder / "calibration.json");
  calibration.precision(17);
  calibration << "{\"width\":" << width << ",\"height\":" << height << ",\"fx\":" << focal / width
              << ",\"fy\":" << focal / height << ",\"cx\":" << (0.5 * width + 0.5) / width
              << ",\"cy\":" << (0.5 * height + 0.5) / height
              << ",\"s\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}";
}

}  // namespace kwtest
