#include "DemoTrajectory.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "kwHostPoses.h"

namespace KRV::Demo {

namespace {

constexpr double kDegree = M_PI / 180.0;

/// 0 at 0, 1 at 1, flat at both ends.
double ease(double s) { return 0.5 - 0.5 * std::cos(M_PI * std::clamp(s, 0.0, 1.0)); }

}  // namespace

Pose viewOfBox(double yaw, double pitch, double distance, double roll, double shiftX, double shiftY) {
  // The workspace's spherical angles: polar angle from +y, azimuth from +x
  // towards -z; yaw 0 is the azimuth of 90 deg, the box's -z side.
  const double theta = (90.0 - pitch) * kDegree, phi = (90.0 + yaw) * kDegree;
  const double eye[3] = {distance * std::sin(theta) * std::cos(phi), distance * std::cos(theta),
                         -distance * std::sin(theta) * std::sin(phi)};
  const double target[3] = {0.0, 0.0, 0.0}, up[3] = {0.0, 1.0, 0.0};
  const EuclideanTransform look = lookAt(target, eye, up);
  const auto R = look.getRotationMatrix();
  Eigen::Matrix3d rotation;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotation(r, c) = R(std::size_t(r), std::size_t(c));
  Pose pose;
  pose.q = Eigen::Quaterniond(Eigen::AngleAxisd(roll * kDegree, Eigen::Vector3d::UnitZ()) * rotation).normalized();
  // Looking at the centre puts it on the optical axis.
  pose.t = Eigen::Vector3d(shiftX, shiftY, distance);
  return pose;
}

Pose boxInitPose() { return viewOfBox(0.0, 25.5, 452.0); }

std::vector<Pose> makeBoxTrajectory() {
  std::vector<Pose> poses;
  poses.reserve(kFrameCount);
  // Orbit: yaw 0 -> 34 -> -34 (the drift adds up to 1 deg), pitch 27.5 -> 34.5 -> 27.5 with a ripple,
  // distance 450 -> 490 -> 410 -> 450, a little roll and sideways drift.
  for (int i = 0; i < 50; ++i) {
    const double s = i / 49.0;
    const double yaw = 34.0 * std::sin(1.5 * M_PI * s);
    const double pitch = 27.5 + 6.0 * std::sin(M_PI * s) * (1.0 - 0.15 * std::sin(4.0 * M_PI * s));
    const double distance = 450.0 + 40.0 * std::sin(2.0 * M_PI * s);
    const double roll = 4.0 * std::sin(2.0 * M_PI * s);
    poses.push_back(viewOfBox(yaw, pitch, distance, roll, 20.0 * std::sin(M_PI * s), -12.0 * std::sin(2.0 * M_PI * s)));
  }
  // Out to the right: the last orbit view slides 340 mm sideways by frame 60.
  const Pose last = poses.back();
  for (int i = 50; i < 70; ++i) {
    Pose pose = last;
    pose.t.x() += (340.0 - last.t.x()) * ease((i - 49) / 11.0);
    poses.push_back(pose);
  }
  // Back in view from the other side of the box, moving slowly.
  for (int i = 70; i < kFrameCount; ++i) {
    const double s = (i - 70) / 29.0;
    poses.push_back(viewOfBox(-72.0 + 4.0 * std::sin(M_PI * s), 28.0 + 3.0 * std::sin(2.0 * M_PI * s),
                              465.0 - 10.0 * std::sin(M_PI * s), 2.0 * std::sin(2.0 * M_PI * s),
                              -8.0 * std::sin(M_PI * s), 6.0 * std::sin(2.0 * M_PI * s)));
  }
  return poses;
}

Eigen::Vector3d cameraCentre(const Pose& pose) { return -(pose.q.toRotationMatrix().transpose() * pose.t); }

double rotationDistance(const Pose& a, const Pose& b) { return a.q.angularDistance(b.q) / kDegree; }

EuclideanTransform toTransform(const Pose& pose, bool valid) {
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(pose.t.x(), pose.t.y(), pose.t.z()),
                            OXM::Math::QuaternionT<double>(pose.q.w(), pose.q.x(), pose.q.y(), pose.q.z()), valid);
}

void writePoseFile(const std::filesystem::path& file, const std::vector<Pose>& poses, const std::string& header) {
  std::ofstream out(file);
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) out << "# " << line << "\n";
  char text[256];
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const Pose& p = poses[i];
    std::snprintf(text, sizeof text, "%zu %.9f %.9f %.9f %.9f %.6f %.6f %.6f\n", i, p.q.x(), p.q.y(), p.q.z(), p.q.w(),
                  p.t.x(), p.t.y(), p.t.z());
    out << text;
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::vector<Pose> readPoseFile(const std::filesystem::path& file) {
  std::vector<kwHostPose> read(kFrameCount * 10);
  char error[512];
  const int count = kwHostReadPoseFile(file.c_str(), read.data(), int(read.size()), error, sizeof error);
  if (count < 0) throw std::runtime_error(file.string() + ": " + error);
  std::vector<Pose> poses(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const kwHostPose& p = read[std::size_t(i)];
    poses[std::size_t(i)].q = Eigen::Quaterniond(p.q[3], p.q[0], p.q[1], p.q[2]);
    poses[std::size_t(i)].t = Eigen::Vector3d(p.t[0], p.t[1], p.t[2]);
  }
  return poses;
}

}  // namespace KRV::Demo
