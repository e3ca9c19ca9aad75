#pragma once

// The camera path of the bundled box sequence and its pose files. A pose is
// camera-from-model with the translation in millimetres (the model's unit);
// the box's centre is the model origin, its +y axis points up.
//
//   frames  0-49  a smooth orbit: yaw within +-35 deg, pitch 20-35 deg, 400-500 mm
//   frames 50-59  the box slides out of the image to the right
//   frames 60-69  it stays fully outside
//   frames 70-99  it is back in view, seen from about 72 deg further round

#include <filesystem>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "Math/KRVEuclideanTransform.h"

namespace KRV::Demo {

struct Pose {
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  Eigen::Vector3d t = Eigen::Vector3d::Zero();
};

inline constexpr int kFrameCount = 100;

/// The camera `distance` mm from the box centre looking at it with the box's
/// +y up, `pitch` degrees above the box's x-z plane and `yaw` degrees round
/// +y from the box's -z side, then rolled about its axis and shifted sideways
/// (mm, in the camera frame) so that the box moves off the image centre.
Pose viewOfBox(double yaw, double pitch, double distance, double roll = 0.0, double shiftX = 0.0, double shiftY = 0.0);

/// The configured start pose of the tracker, 2 mm and 2 deg from frame 0.
Pose boxInitPose();
/// The 100 poses of the sequence.
std::vector<Pose> makeBoxTrajectory();

/// Camera centre in model coordinates.
Eigen::Vector3d cameraCentre(const Pose& pose);
/// Angle of the relative rotation, in degrees.
double rotationDistance(const Pose& a, const Pose& b);

EuclideanTransform toTransform(const Pose& pose, bool valid = true);

/// One line per frame: "index qx qy qz qw tx ty tz", after the comment lines
/// of `header` (each written with a leading "# ").
void writePoseFile(const std::filesystem::path& file, const std::vector<Pose>& poses, const std::string& header);
/// Reads a pose file as kwHost does; std::runtime_error naming the file and line.
std::vector<Pose> readPoseFile(const std::filesystem::path& file);

}  // namespace KRV::Demo
