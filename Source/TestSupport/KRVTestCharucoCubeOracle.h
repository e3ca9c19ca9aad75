#pragma once

// The independent pose of a rendered calibration cube: OpenCV's ArUco and
// ChArUco chain with the cube's geometry, the yardstick of the cube
// tracker's accuracy and speed.
//
// Header only, on OpenCV (aruco, calib3d) and the ChArUco layer's cube.

#include <algorithm>
#include <optional>
#include <vector>

#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>

#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestCharucoCube.h"

namespace KRV::Testing {

/// The OpenCV chain on the same frame: per board its markers
/// (cv::aruco::detectMarkers) and ChArUco corners (interpolateCornersCharuco),
/// then one solvePnP over all of them with the cube geometry. The cube's 2 x 2
/// boards have a single inner ChArUco corner each, so the markers' corners
/// take part as well.
inline std::optional<EuclideanTransform> openCVCubePose(CharucoCube& cube, const cv::Mat& image, const IntrinsicData& intrinsics) {
  std::vector<cv::Point3d> object;
  std::vector<cv::Point2d> pixels;
  for (CharucoBoard* board : getCharucoBoards(cube)) {
    const BoardPlane plane = boardPlane(*board);
    auto cubePoint = [&](const cv::Point3f& p) {
      const cv::Vec3d x = plane.origin + double(p.x) * plane.ex + double(p.y) * plane.ey;
      return cv::Point3d(x[0], x[1], x[2]);
    };
    const auto& cvBoard = board->getCVCharucoBoard();
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    cv::aruco::detectMarkers(image, cvBoard->dictionary, corners, ids);
    std::vector<std::vector<cv::Point2f>> own;
    std::vector<int> ownIds;
    for (size_t k = 0; k < ids.size(); ++k) {
      const auto it = std::find(cvBoard->ids.begin(), cvBoard->ids.end(), ids[k]);
      if (it == cvBoard->ids.end()) continue;
      own.push_back(corners[k]);
      ownIds.push_back(ids[k]);
      const auto& objectCorners = cvBoard->objPoints[size_t(it - cvBoard->ids.begin())];
      for (int c = 0; c < 4; ++c) {
        object.push_back(cubePoint(objectCorners[size_t(c)]));
        pixels.emplace_back(corners[k][size_t(c)].x, corners[k][size_t(c)].y);
      }
    }
    if (own.empty()) continue;
    std::vector<cv::Point2f> charucoCorners;
    std::vector<int> charucoIds;
    cv::aruco::interpolateCornersCharuco(own, ownIds, image, cvBoard, charucoCorners, charucoIds);
    for (size_t k = 0; k < charucoIds.size(); ++k) {
      object.push_back(cubePoint(cvBoard->chessboardCorners[size_t(charucoIds[k])]));
      pixels.emplace_back(charucoCorners[k].x, charucoCorners[k].y);
    }
  }
  if (object.size() < 6) return std::nullopt;
  const auto& K = intrinsics.getK();
  const cv::Mat camera = (cv::Mat_<double>(3, 3) << K[0], K[1], K[2], K[3], K[4], K[5], K[6], K[7], K[8]);
  cv::Mat rvec, tvec;
  if (!cv::solvePnP(object, pixels, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_SQPNP)) return std::nullopt;
  cv::solvePnPRefineLM(object, pixels, camera, cv::noArray(), rvec, tvec);
  return EuclideanTransform(
      OXM::Math::VectorF<double, 3>(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)),
      rotationVectorToQuaternion(
          OXM::Math::VectorF<double, 3>(rvec.at<double>(0), rvec.at<double>(1), rvec.at<double>(2))),
      true);
}

}  // namespace KRV::Testing
