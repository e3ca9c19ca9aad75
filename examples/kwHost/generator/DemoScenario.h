#pragma once

// Checks that a pose sequence is the bundled box scenario: the orbit's ranges
// and its start near the configured init pose, the box fully in view or fully
// outside where the scenario says, and the re-entry views far from every view
// before and inside the view range of the auto-init workspace.

#include <array>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "DemoTrajectory.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV::Demo {

/// The camera of the sequence: 640 x 480, fx = fy = 729.6, cx = 320, cy = 240,
/// pixel (i, j) covering [i, i + 1] x [j, j + 1].
inline constexpr double kFocal = 729.6, kCx = 320.0, kCy = 240.0;
inline constexpr int kWidth = 640, kHeight = 480;

/// The eight corners of the 100 x 80 x 50 mm box.
std::array<Eigen::Vector3d, 8> boxCorners();
/// Image positions of the corners; false for a corner not in front of the camera.
std::array<Eigen::Vector2d, 8> projectCorners(const Pose& pose, std::array<bool, 8>* inFront = nullptr);

/// Yaw, pitch (degrees) and distance (mm) of the camera as viewOfBox takes them.
struct View {
  double yaw, pitch, distance;
};
View viewOf(const Pose& pose);

/// Empty when the sequence is the scenario; otherwise one text per violation.
std::vector<std::string> checkBoxScenario(const std::vector<Pose>& poses, const Pose& initPose,
                                          const WorkSpace::Definition& workspace);

}  // namespace KRV::Demo
