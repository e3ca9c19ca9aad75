#pragma once

// The bundled box demo as the GL tests read it: its pose files in
// millimetres, the tracker parameters of a demo configuration, and the
// errors of a tracked pose against the truth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "TestSupport/KRVTestGroundTruth.h"

namespace KRV::Testing {

/// The camera-from-model poses of a ground-truth file, in millimetres (the
/// unit of the demo's configuration).
inline std::vector<EuclideanTransform> readDemoPoses(const std::filesystem::path& file) {
  std::vector<EuclideanTransform> poses;
  for (const GroundTruthPose& truth : readGroundTruth(file)) {
    EuclideanTransform pose = truth.cameraFromModel;
    const OXM::Math::Vector3d t = pose.getTranslation();
    pose.setTranslation(OXM::Math::Vector3d(t[0] * 1000.0, t[1] * 1000.0, t[2] * 1000.0));
    poses.push_back(pose);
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
