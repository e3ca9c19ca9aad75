#pragma once

// The bundled box demo as the GL tests read it: pose files (one line per
// frame: index, quaternion x y z w, translation in millimetres,
// camera-from-model), the tracker parameters of a demo configuration, and
// the errors of a tracked pose against the truth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV::Testing {

inline std::vector<EuclideanTransform> readDemoPoses(const std::filesystem::path& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<EuclideanTransform> poses;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int index = 0;
    double qx = 0, qy = 0, qz = 0, qw = 1, tx = 0, ty = 0, tz = 0;
    fields >> index >> qx >> qy >> qz >> qw >> tx >> ty >> tz;
    poses.emplace_back(OXM::Math::Vector3d(tx, ty, tz), OXM::Math::QuaternionT<double>(qw, qx, qy, qz), true);
  }
  return poses;
}

/// The "tracker" "parameters" object of a configuration file.
inline Json::Value readDemoTrackerParameters(const std::filesystem::path& file) {
  std::ifstream in(file);
  Json::Value document;
  std::string errors;
  Json::CharReaderBuilder builder;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &document, &errors)) << file << ": " << errors;
  return document["tracker"]["parameters"];
}

inline double translationError(const SimilarityTransform& pose, const EuclideanTransform& truth) {
  const OXM::Math::Vector3d d = pose.getTranslation() - truth.getTranslation();
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

inline double rotationErrorDegrees(const SimilarityTransform& pose, const EuclideanTransform& truth) {
  const OXM::Math::QuaternionT<double>& a = pose.getRotation();
  const OXM::Math::QuaternionT<double>& b = truth.getRotation();
  const double dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
}

}  // namespace KRV::Testing
