/* Helpers of the C++ host scenarios: frames injected into an "inject"
 * source, the pose a tracker node offers, fields of its tracking state and
 * the errors of a pose against the truth. The hosts use the SDK through
 * kwSDK.h only; OpenCV holds their images and matrices. */
#pragma once

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kwCTest.h"

namespace kwHost {

struct Pose {
  cv::Matx33d R;
  cv::Vec3d t;
};

struct PoseErrors {
  double rotationDegrees = 0;
  double relativeTranslation = 0;
};

/* A number in [0, 1) from a small linear congruential generator. */
inline double uniform(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<double>(state >> 8) / 16777216.0;
}

inline cv::Matx33d axisAngle(const cv::Vec3d& axis, double angle) {
  cv::Matx33d R;
  cv::Rodrigues(cv::Vec3d(axis * angle), R);
  return R;
}

inline PoseErrors errorsOf(const cv::Matx33d& R, const cv::Vec3d& t, const Pose& truth) {
  // The angle of the rotation between the two, from its axis-angle form
  // (better conditioned near 0 than the arc cosine of the trace).
  cv::Vec3d difference;
  cv::Rodrigues(cv::Matx33d(R.t() * truth.R), difference);
  return {cv::norm(difference) * 180.0 / CV_PI, cv::norm(t - truth.t) / cv::norm(truth.t)};
}

/* Injects one grey (8UC1) frame as RGBA into `source` and runs one step. */
inline void injectAndRun(kwWorker* worker, kwImageWrapper* image, const char* source, const cv::Mat& grey) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(grey.cols) * grey.rows * 4);
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x) {
      unsigned char* p = &rgba[(static_cast<std::size_t>(y) * grey.cols + x) * 4];
      p[0] = p[1] = p[2] = grey.at<unsigned char>(y, x);
      p[3] = 255;
    }
  CHECK(kwImageWrapper_CopyFromBuffer(image, rgba.data(), grey.cols, grey.rows));
  CHECK(kwWorker_SetNodeImageSync(worker, image, source, "imageIn"));
  CHECK(kwWorker_RunOnceSync(worker));
}

struct SdkPose {
  bool present = false;
  bool valid = false;
  cv::Matx33d R;
  cv::Vec3d t;
  float quaternion[4] = {0, 0, 0, 0};
  float translation[3] = {0, 0, 0};
};

/* A pose wrapper's validity, rotation (from its quaternion x, y, z, w) and
 * translation. */
inline SdkPose poseOf(kwExtrinsicDataWrapper* pose) {
  SdkPose result;
  result.present = true;
  result.valid = kwExtrinsicDataWrapper_GetValid(pose);
  CHECK(kwExtrinsicDataWrapper_GetT(pose, result.translation, 3));
  CHECK(kwExtrinsicDataWrapper_GetR(pose, result.quaternion, 4));
  const double x = result.quaternion[0], y = result.quaternion[1], z = result.quaternion[2],
               w = result.quaternion[3];
  result.R = cv::Matx33d(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),  //
                         2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),  //
                         2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y));
  result.t = cv::Vec3d(result.translation[0], result.translation[1], result.translation[2]);
  return result;
}

/* The "extrinsic" of tracker node `node`. */
inline SdkPose sdkPose(kwWorker* worker, const char* node) {
  kwExtrinsicDataWrapper* pose = kwWorker_GetNodeExtrinsicDataSync(worker, node, "extrinsic");
  if (!pose) return SdkPose();
  const SdkPose result = poseOf(pose);
  kwDelete_ExtrinsicDataWrapper(pose);
  return result;
}

/* An extrinsic-data listener keeping the worker's pose event in the
 * SdkPose `client` points at. */
inline void recordPose(kwExtrinsicDataWrapper* pose, void* client) { *static_cast<SdkPose*>(client) = poseOf(pose); }

/* The tracking state of node `node` as JSON text ("" when there is none). */
inline std::string trackingState(kwWorker* worker, const char* node) {
  char* json = kwWorker_GetNodeTrackingStateJsonSync(worker, node);
  std::string text = json ? json : "";
  if (json) kwReleaseBinaryBuffer(json);
  return text;
}

/* The value of `field` in the object that member `entry` of the state holds
 * (objects one level deep, as the test trackers write them): a string's
 * characters without quotes, any other value's text; "" when missing. */
inline std::string stateField(const std::string& state, const std::string& entry, const std::string& field) {
  const std::size_t at = state.find("\"" + entry + "\"");
  if (at == std::string::npos) return "";
  const std::size_t open = state.find_first_of("{n", at + entry.size() + 2);
  if (open == std::string::npos || state[open] != '{') return "";
  const std::size_t close = state.find('}', open);
  const std::size_t key = state.find("\"" + field + "\"", open);
  if (key == std::string::npos || key > close) return "";
  std::size_t value = state.find(':', key + field.size() + 2);
  if (value == std::string::npos) return "";
  value = state.find_first_not_of(" \t\r\n", value + 1);
  if (value == std::string::npos) return "";
  if (state[value] == '"') {
    std::string text;
    for (std::size_t i = value + 1; i < state.size() && state[i] != '"'; ++i) {
      if (state[i] == '\\' && i + 1 < state.size()) ++i;
      text += state[i];
    }
    return text;
  }
  const std::size_t end = state.find_first_of(",}\r\n", value);
  std::string text = state.substr(value, end - value);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

inline void dumpLines() {
  for (int i = 0; i < kwLineCount; ++i) fprintf(stderr, "log: %s", kwLines[i]);
}

}  // namespace kwHost
