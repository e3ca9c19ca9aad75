/*
 * Projects the box's corners through a pinhole camera and uses them, with the camera's orbit
 * angles, to test a pose sequence frame by frame. The checker walks three frame ranges, each with
 * its own rules, and collects a text per violation instead of stopping at the first. Only a wrong
 * pose count ends it early, because the later steps index fixed frames.
 */
#include "DemoScenario.h"

#include <cmath>
#include <cstdio>

namespace KRV::Demo {

namespace {

constexpr double kDegree = M_PI / 180.0;

// The pattern must take the int first and then at most two doubles, in that order; printf ignores
// arguments the pattern does not use. Text beyond 255 characters is cut.
std::string format(const char* pattern, int frame, double a = 0.0, double b = 0.0) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, frame, a, b);
  return text;
}

// Testing corners is enough: the box and the image rectangle are both convex, so with all eight
// corners in front and inside, everything between them is inside too. A corner exactly on the
// border counts as in view.
bool fullyInView(const Pose& pose) {
  std::array<bool, 8> front;
  const auto points = projectCorners(pose, &front);
  for (std::size_t k = 0; k < 8; ++k)
    if (!front[k] || points[k].x() < 0.0 || points[k].x() > kWidth || points[k].y() < 0.0 || points[k].y() > kHeight)
      return false;
  return true;
}

/// The box is convex: it is outside when all corners lie beyond one image
/// border (or behind the camera).
bool fullyOutside(const Pose& pose) {
  std::array<bool, 8> front;
  const auto points = projectCorners(pose, &front);
  // Each flag survives only if all eight corners agree. The border flags also require the corner
  // to be in front, since dividing by a negative depth mirrors the point to the other side of the
  // image.
  bool left = true, right = true, top = true, bottom = true, behind = true;
  for (std::size_t k = 0; k < 8; ++k) {
    behind = behind && !front[k];
    left = left && front[k] && points[k].x() < 0.0;
    right = right && front[k] && points[k].x() > kWidth;
    top = top && front[k] && points[k].y() < 0.0;
    bottom = bottom && front[k] && points[k].y() > kHeight;
  }
  return behind || left || right || top || bottom;
}

}  // namespace

// Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 (binary 101) is (50, -40,
// 25).
std::array<Eigen::Vector3d, 8> boxCorners() {
  std::array<Eigen::Vector3d, 8> corners;
  for (int k = 0; k < 8; ++k)
    corners[std::size_t(k)] = Eigen::Vector3d(k & 1 ? 50.0 : -50.0, k & 2 ? 40.0 : -40.0, k & 4 ? 25.0 : -25.0);
  return corners;
}

std::array<Eigen::Vector2d, 8> projectCorners(const Pose& pose, std::array<bool, 8>* inFront) {
  std::array<Eigen::Vector2d, 8> points;
  const auto corners = boxCorners();
  for (std::size_t k = 0; k < 8; ++k) {
    const Eigen::Vector3d p = pose.q * corners[k] + pose.t;
    if (inFront) (*inFront)[k] = p.z() > 1.0;
    // Computed even for corners behind the camera, where the value is no real image position, so
    // callers need inFront to judge it. Example: p = (50, 0, 500) lands at x = 729.6 * 50 / 500 +
    // 320 = 392.96, y = 240.
    points[k] = Eigen::Vector2d(kFocal * p.x() / p.z() + kCx, kFocal * p.y() / p.z() + kCy);
  }
  return points;
}

// Recovers the angles from the camera centre alone: a centre at (0, 0, -450) gives phi 90, hence
// yaw 0, pitch 0 and distance 450. Yaw comes out between -270 and 90 degrees, and a centre at the
// origin has no defined pitch.
View viewOf(const Pose& pose) {
  const Eigen::Vector3d c = cameraCentre(pose);
  const double distance = c.norm();
  const double phi = std::atan2(-c.z(), c.x());
  return {phi / kDegree - 90.0, std::asin(c.y() / distance) / kDegree, distance};
}

std::vector<std::string> checkBoxScenario(const std::vector<Pose>& poses, const Pose& initPose,
                                          const WorkSpace::Definition& workspace) {
  std::vector<std::string> failures;
  if (poses.size() != std::size_t(kFrameCount)) {
    failures.push_back(format("%d poses instead of 100", int(poses.size())));
    return failures;
  }
  const double startT = (poses[0].t - initPose.t).norm(), startR = rotationDistance(poses[0], initPose);
  if (startT > 5.0 || startR > 3.0)
    failures.push_back(format("frame %d is %.2f mm and %.2f deg from the init pose (limits 5 mm, 3 deg)", 0, startT, startR));
  for (int i = 0; i < 50; ++i) {
    const View v = viewOf(poses[std::size_t(i)]);
    // The sideways drift moves the camera centre a little off the orbit.
    if (std::abs(v.yaw) > 35.0 || v.pitch < 20.0 || v.pitch > 35.0)
      failures.push_back(format("frame %d: yaw %.2f, pitch %.2f deg outside +-35, 20...35", i, v.yaw, v.pitch));
    // A sideways shift lengthens this distance slightly: 20 mm at 450 mm gives about 450.4 mm.
    if (v.distance < 400.0 || v.distance > 500.0)
      failures.push_back(format("frame %d: distance %.1f mm outside 400...500", i, v.distance));
    if (!fullyInView(poses[std::size_t(i)])) failures.push_back(format("frame %d: the box is not fully in view", i));
  }
  // Frames 50 to 59 are not tested for visibility, as the box is crossing the image border there.
  for (int i = 60; i < 70; ++i)
    if (!fullyOutside(poses[std::size_t(i)])) failures.push_back(format("frame %d: the box is not fully outside", i));

  // The cast also gives null for an empty origin. The failure is then reported once, and the loop
  // below skips just the range test.
  const auto* sphere = dynamic_cast<const WorkSpace::Sphere*>(workspace.origin.get());
  if (!sphere) failures.push_back("the workspace's camera positions are no sphere");
  for (int i = 70; i < kFrameCount; ++i) {
    const Pose& pose = poses[std::size_t(i)];
    if (!fullyInView(pose)) failures.push_back(format("frame %d: the box is not fully in view", i));
    // Starts from the init pose, then takes the minimum over the orbit. Only rotations are
    // compared; makeBoxTrajectory keeps the rotation of frame 49 through frames 50 to 69, so those
    // add no new view.
    double nearest = rotationDistance(pose, initPose);
    for (int j = 0; j < 50; ++j) nearest = std::min(nearest, rotationDistance(pose, poses[std::size_t(j)]));
    if (nearest < 30.0)
      failures.push_back(format("frame %d is %.2f deg from the init pose or an orbit pose (at least 30)", i, nearest));
    if (sphere) {
      // The camera direction in the sphere's frame, as the workspace samples it.
      const Eigen::Vector3d c = cameraCentre(pose);
      const EuclideanTransform toSphere = sphere->transformation.inverse();
      const auto R = toSphere.getRotationMatrix();
      const auto T = toSphere.getTranslation();
      Eigen::Vector3d local;
      for (int r = 0; r < 3; ++r)
        local[r] = R(std::size_t(r), 0) * c.x() + R(std::size_t(r), 1) * c.y() + R(std::size_t(r), 2) * c.z() +
                   T[std::size_t(r)];
      const double theta = std::acos(local.y() / local.norm());
      double phi = std::atan2(-local.z(), local.x());
      // atan2 gives -180 to 180 degrees, while the range test is fed angles from 0 to 360: -30
      // becomes 330. Both angles stay in radians until the message.
      if (phi < 0.0) phi += 2.0 * M_PI;
      if (!sphere->isInRange(theta, phi))
        failures.push_back(format("frame %d is seen from theta %.1f, phi %.1f deg, outside the workspace", i,
                                  theta / kDegree, phi / kDegree));
    }
  }
  return failures;
}

}  // namespace KRV::Demo
