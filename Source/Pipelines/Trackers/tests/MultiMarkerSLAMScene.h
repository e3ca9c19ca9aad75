#pragma once

// Rendered frames of a known marker map for the marker-SLAM node: five 50 mm
// markers on a table and three on the side of a box standing on it, seen by
// a 640 x 480 camera (f = 600 px) from 0.4 to 0.9 m, 4x supersampled,
// blurred (sigma 0.8) and noised (sigma 3); some views with a bar occluding
// part of the image, some looking past the map, some with marker 0 out of
// view. OpenCV's marker chain (detection with sub-pixel corners, board pose
// on the true layout) is the yardstick. Millimetres throughout.

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "DataBases/Camera/KRVExtrinsicData.h"

namespace KRV::Testing::MarkerSLAMScene {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr double kFocal = 600.0;
inline constexpr double kSize = 50.0;
inline const cv::Matx33d K(kFocal, 0, 0.5 * kWidth, 0, kFocal, 0.5 * kHeight, 0, 0, 1);
inline const cv::Ptr<cv::aruco::Dictionary> kDictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);

struct Pose {
  cv::Matx33d R = cv::Matx33d::eye();
  cv::Vec3d t;
};

/* World from marker: the marker's x and y axes (printed right and up) and its centre. */
struct PlacedMarker {
  int id;
  cv::Matx33d R;
  cv::Vec3d centre;
};

inline std::vector<PlacedMarker> layout() {
  const cv::Matx33d table = cv::Matx33d::eye();
  const cv::Matx33d side(1, 0, 0, 0, 0, -1, 0, 1, 0);  // x along x, y up, facing -y
  return {{0, table, {0, 0, 0}},         {1, table, {120, 0, 0}},      {2, table, {-120, 0, 0}},
          {3, table, {60, 110, 0}},       {4, table, {-60, 110, 0}},    {5, side, {-90, 220, 60}},
          {6, side, {0, 220, 60}},        {7, side, {90, 220, 60}}};
}

inline std::vector<cv::Point3d> cornersOf(const PlacedMarker& m) {
  const double h = 0.5 * kSize;
  std::vector<cv::Point3d> corners;
  for (const cv::Vec3d& local : {cv::Vec3d(-h, h, 0), cv::Vec3d(h, h, 0), cv::Vec3d(h, -h, 0), cv::Vec3d(-h, -h, 0)})
    corners.emplace_back(cv::Point3d(m.R * local + m.centre));
  return corners;
}

inline std::string codeOf(int id) {
  cv::Mat drawing;
  cv::aruco::drawMarker(kDictionary, id, 60, drawing, 1);
  std::string code;
  for (int r = 1; r <= 4; ++r) {
    if (r > 1) code += ';';
    for (int c = 1; c <= 4; ++c) code += drawing.at<unsigned char>(r * 10 + 5, c * 10 + 5) > 127 ? '1' : '0';
  }
  return code;
}

/* x, y, z, w of a rotation matrix. */
inline Json::Value quaternionOf(const cv::Matx33d& R) {
  const double w = 0.5 * std::sqrt(std::max(0.0, 1.0 + R(0, 0) + R(1, 1) + R(2, 2)));
  Json::Value q(Json::arrayValue);
  q.append((R(2, 1) - R(1, 2)) / (4 * w));
  q.append((R(0, 2) - R(2, 0)) / (4 * w));
  q.append((R(1, 0) - R(0, 1)) / (4 * w));
  q.append(w);
  return q;
}

/* Camera from world looking from `eye` at `target`, z up in the world. */
inline Pose lookAt(const cv::Vec3d& eye, const cv::Vec3d& target) {
  const cv::Vec3d z = cv::normalize(target - eye);
  const cv::Vec3d x = cv::normalize(z.cross(cv::Vec3d(0, 0, 1)));
  const cv::Vec3d y = z.cross(x);
  Pose pose;
  pose.R = cv::Matx33d(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
  pose.t = -(pose.R * eye);
  return pose;
}

struct Frame {
  Pose truth;
  cv::Mat grey;
  int visible = 0;
  bool markerZeroVisible = false;
};

inline Frame render(const Pose& pose, bool occlude, std::mt19937& rng) {
  const int s = 4;
  cv::Mat canvas(kHeight * s, kWidth * s, CV_8UC1, cv::Scalar(150));
  const cv::Matx33d toCanvas(s, 0, (s - 1) / 2.0, 0, s, (s - 1) / 2.0, 0, 0, 1);
  Frame frame{pose, cv::Mat()};
  // Box side first, the table markers in front of it last.
  std::vector<PlacedMarker> markers = layout();
  std::reverse(markers.begin(), markers.end());
  for (const PlacedMarker& m : markers) {
    const cv::Matx33d Rcm = pose.R * m.R;
    const cv::Vec3d tcm = pose.R * m.centre + pose.t;
    if (cv::Vec3d(Rcm(0, 2), Rcm(1, 2), Rcm(2, 2)).dot(tcm) >= 0) continue;  // seen from behind
    // The marker with a white frame of one cell: 8 cells of 40 texels.
    const int texels = 320;
    cv::Mat texture(texels, texels, CV_8UC1, cv::Scalar(255));
    cv::Mat drawing;
    cv::aruco::drawMarker(kDictionary, m.id, 240, drawing, 1);
    drawing.copyTo(texture(cv::Rect(40, 40, 240, 240)));
    const double cell = kSize / 6.0, step = 8 * cell / texels;
    const cv::Matx33d texelToPlane(step, 0, -4 * cell + 0.5 * step, 0, -step, 4 * cell - 0.5 * step, 0, 0, 1);
    const cv::Matx33d planeToImage =
        K * cv::Matx33d(Rcm(0, 0), Rcm(0, 1), tcm[0], Rcm(1, 0), Rcm(1, 1), tcm[1], Rcm(2, 0), Rcm(2, 1), tcm[2]);
    cv::warpPerspective(texture, canvas, cv::Mat(toCanvas * planeToImage * texelToPlane), canvas.size(),
                        cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    bool inside = true;
    for (const cv::Point3d& p : cornersOf(m)) {
      const cv::Vec3d c = pose.R * cv::Vec3d(p) + pose.t;
      const double u = kFocal * c[0] / c[2] + 0.5 * kWidth, v = kFocal * c[1] / c[2] + 0.5 * kHeight;
      inside = inside && c[2] > 0 && u > 10 && v > 10 && u < kWidth - 11 && v < kHeight - 11;
    }
    if (inside) {
      ++frame.visible;
      frame.markerZeroVisible = frame.markerZeroVisible || m.id == 0;
    }
  }
  if (occlude) {
    // A bar over the left third of the view: its markers are gone or cut.
    cv::rectangle(canvas, cv::Rect(0, 0, kWidth * s / 3, kHeight * s), cv::Scalar(90), cv::FILLED);
  }
  cv::Mat image, work;
  cv::resize(canvas, image, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
  image.convertTo(work, CV_32F);
  cv::GaussianBlur(work, work, cv::Size(0, 0), 0.8);
  cv::Mat noise(work.size(), CV_32F);
  cv::RNG noiseRng(rng());
  noiseRng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
  work += noise;
  work.convertTo(frame.grey, CV_8UC1);
  return frame;
}

/* Views of the map from the front half space, 0.4 to 0.9 m away. Every
 * tenth view looks past the map (no marker), every sixth has the bar, every
 * fourth looks low and close at the box side, with marker 0 out of view. */
inline std::vector<std::pair<Pose, bool>> views(int count, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<Pose, bool>> result;
  for (int i = 0; i < count; ++i) {
    const double azimuth = (unit(rng) - 0.5) * 70.0 * CV_PI / 180.0;
    const double elevation = (35.0 + 30.0 * unit(rng)) * CV_PI / 180.0;
    const double distance = 400.0 + 500.0 * unit(rng);
    const cv::Vec3d target(60.0 * (unit(rng) - 0.5), 60.0 + 80.0 * (unit(rng) - 0.5), 20.0);
    const cv::Vec3d eye = target + distance * cv::Vec3d(std::cos(elevation) * std::sin(azimuth),
                                                        -std::cos(elevation) * std::cos(azimuth), std::sin(elevation));
    const bool away = i % 10 == 9;
    if (!away && i % 4 == 3) {
      const double low = (10.0 + 8.0 * unit(rng)) * CV_PI / 180.0, near = 380.0 + 60.0 * unit(rng);
      const cv::Vec3d side(20.0 * (unit(rng) - 0.5), 220.0, 60.0);
      result.push_back({lookAt(side + near * cv::Vec3d(0.2 * (unit(rng) - 0.5), -std::cos(low), std::sin(low)), side),
                        false});
      continue;
    }
    result.push_back({lookAt(eye, away ? eye + cv::Vec3d(0, 0, 1000) + cv::Vec3d(0, -1000, 0) : target),
                      !away && i % 6 == 5});
  }
  return result;
}

inline double angleDegrees(const cv::Matx33d& a, const cv::Matx33d& b) {
  const cv::Matx33d d = a.t() * b;
  return std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / CV_PI;
}

/* The camera position error relative to the distance. */
inline double positionError(const Pose& truth, const Pose& estimate) {
  const cv::Vec3d eyeTruth = -(truth.R.t() * truth.t), eyeEstimate = -(estimate.R.t() * estimate.t);
  return cv::norm(eyeTruth - eyeEstimate) / cv::norm(truth.t);
}

inline Pose sdkPose(const ExtrinsicData& extrinsic) {
  const auto& q = extrinsic.getR();
  const auto t = extrinsic.getT();
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  Pose pose;
  pose.R = cv::Matx33d(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),  //
                       2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),  //
                       2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
  pose.t = cv::Vec3d(t[0], t[1], t[2]);
  return pose;
}

/* OpenCV's board pose on `placed` (the true layout unless given). */
inline bool openCvPose(const cv::Mat& grey, Pose& pose, const std::vector<PlacedMarker>& placed = layout()) {
  cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
  parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<int> ids;
  cv::aruco::detectMarkers(grey, kDictionary, corners, ids, parameters);
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<int> boardIds;
  for (const PlacedMarker& m : placed) {
    std::vector<cv::Point3f> points;
    for (const cv::Point3d& p : cornersOf(m)) points.emplace_back(p);
    objects.push_back(points);
    boardIds.push_back(m.id);
  }
  const cv::Ptr<cv::aruco::Board> board = cv::aruco::Board::create(objects, kDictionary, boardIds);
  cv::Vec3d rvec, tvec;
  if (cv::aruco::estimatePoseBoard(corners, ids, board, K, cv::noArray(), rvec, tvec) == 0) return false;
  cv::Matx33d R;
  cv::Rodrigues(rvec, R);
  pose = {R, tvec};
  return true;
}

/* The map as configuration: marker 0 defines the world, the others are placed ("ALIGNED"). */
inline Json::Value knownMap() {
  Json::Value markers(Json::arrayValue);
  for (const PlacedMarker& m : layout()) {
    Json::Value entry(Json::objectValue);
    entry["code"] = codeOf(m.id);
    entry["constraintType"] = "FREE";
    entry["size"] = kSize;
    if (m.id == 0) {
      entry["useForInit"] = true;
    } else {
      entry["reconstructionState"] = "ALIGNED";
      entry["markerOffset"] = Json::arrayValue;
      for (int k = 0; k < 3; ++k) entry["markerOffset"].append(m.centre[k]);
      entry["markerOrientation"] = quaternionOf(m.R);
    }
    markers.append(entry);
  }
  return markers;
}

/* x, y, z, w to a rotation matrix. */
inline cv::Matx33d rotationOfQuaternion(const Json::Value& q) {
  const double x = q[0].asDouble(), y = q[1].asDouble(), z = q[2].asDouble(), w = q[3].asDouble();
  return cv::Matx33d(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 2 * (x * y + w * z),
                     1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 2 * (x * z - w * y), 2 * (y * z + w * x),
                     1 - 2 * (x * x + y * y));
}

/* The map of a "getResults" answer as a layout: marker 0 where it defines
 * the world, the others that are "ALIGNED" or "BUNDLED" where the answer
 * places them; markers in other states are left out. */
inline std::vector<PlacedMarker> reconstructedLayout(const Json::Value& results) {
  std::vector<PlacedMarker> placed{layout().front()};
  for (Json::ArrayIndex i = 1; i < results["markers"].size(); ++i) {
    const Json::Value& m = results["markers"][i];
    const std::string state = m["reconstructionState"].asString();
    if (state != "ALIGNED" && state != "BUNDLED") continue;
    placed.push_back({static_cast<int>(i), rotationOfQuaternion(m["markerOrientation"]),
                      cv::Vec3d(m["markerOffset"][0].asDouble(), m["markerOffset"][1].asDouble(),
                                m["markerOffset"][2].asDouble())});
  }
  return placed;
}

/* The rotation about the origin (marker 0) that best carries the true
 * corners of the reconstructed markers onto their reconstructed corners, in
 * degrees, and the RMS distance left after it (mm): a map that is right in
 * itself but turned about marker 0 shows a large angle and a small rest. */
inline std::pair<double, double> mapRotationAboutTheOrigin(const std::vector<PlacedMarker>& reconstructed) {
  const std::vector<PlacedMarker> truth = layout();
  cv::Matx33d H = cv::Matx33d::zeros();
  std::vector<std::pair<cv::Vec3d, cv::Vec3d>> pairs;
  for (const PlacedMarker& m : reconstructed) {
    if (m.id == 0) continue;
    const std::vector<cv::Point3d> a = cornersOf(truth[static_cast<std::size_t>(m.id)]), b = cornersOf(m);
    for (std::size_t k = 0; k < 4; ++k) {
      pairs.emplace_back(cv::Vec3d(a[k]), cv::Vec3d(b[k]));
      H += cv::Vec3d(a[k]) * cv::Vec3d(b[k]).t();
    }
  }
  if (pairs.empty()) return {0.0, 0.0};
  cv::Matx33d U, Vt;
  cv::Matx31d w;
  cv::SVD::compute(H, w, U, Vt);
  cv::Matx33d R = Vt.t() * U.t();
  if (cv::determinant(R) < 0) {
    const cv::Matx33d flip(1, 0, 0, 0, 1, 0, 0, 0, -1);
    R = Vt.t() * flip * U.t();
  }
  double squared = 0;
  for (const auto& [a, b] : pairs) squared += cv::norm(R * a - b) * cv::norm(R * a - b);
  const double angle =
      std::acos(std::clamp((R(0, 0) + R(1, 1) + R(2, 2) - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / CV_PI;
  return {angle, std::sqrt(squared / static_cast<double>(pairs.size()))};
}


}  // namespace KRV::Testing::MarkerSLAMScene
