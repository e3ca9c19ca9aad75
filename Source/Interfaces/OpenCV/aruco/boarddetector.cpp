/*
 * Matches detected square markers against a board configuration and, when the camera matrix and
 * the scale are known, solves a single pose from the corners of all matched markers together.
 * Detection on an image takes its inputs from the members that configure fills and hands the
 * markers it finds to the overload with separate camera matrices, which does the matching and
 * solving. That overload works on its arguments, but still reads the error bound and the
 * quarter-turn flag from the detector.
 */
#include "aruco/boarddetector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>

#include "aruco/arucoerror.h"

namespace aruco {

namespace {

const char* const kUnit = "Source/Interfaces/OpenCV/aruco/boarddetector";

double distance3d(const cv::Point3f& a, const cv::Point3f& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
               dz = static_cast<double>(a.z) - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void solvePose(const std::vector<cv::Point3f>& objectPoints, const std::vector<cv::Point2f>& imagePoints,
               const cv::Mat& camMatrix, const cv::Mat& distCoeff, cv::Mat& rvec, cv::Mat& tvec) {
  cv::solvePnP(objectPoints, imagePoints, camMatrix, distCoeff, rvec, tvec, false, cv::SOLVEPNP_ITERATIVE);
}

}  // namespace

BoardDetector::BoardDetector(bool setYPerpendicular) : yPerpendicular(setYPerpendicular) {}

void BoardDetector::configure(const BoardConfiguration& config, const CameraParameters& camParams,
                              float markerSizeMeters) {
  boardConfig = config;
  cameraParameters = camParams;
  markerSize = markerSizeMeters;
  paramsSet = true;
}

// Camera parameters and marker size keep their earlier values; while the camera parameters are not
// valid, detection on an image finds markers but computes no pose.
void BoardDetector::configure(const BoardConfiguration& config) {
  boardConfig = config;
  paramsSet = true;
}

float BoardDetector::detect(const cv::Mat& image) {
  markerDetector.detect(image, detectedMarkers, cv::Mat(), cv::Mat(), -1, false);
  if (cameraParameters.isValid())
    return detect(detectedMarkers, boardConfig, detectedBoard, cameraParameters.cameraMatrix,
                  cameraParameters.distorsionCoeff, markerSize);
  return detect(detectedMarkers, boardConfig, detectedBoard, cv::Mat(), cv::Mat(), -1);
}

float BoardDetector::detect(const std::vector<Marker>& markers, const BoardConfiguration& config, Board& board,
                            const CameraParameters& camParams, float markerSizeMeters) {
  return detect(markers, config, board, camParams.cameraMatrix, camParams.distorsionCoeff, markerSizeMeters);
}

float BoardDetector::detect(const std::vector<Marker>& markers, const BoardConfiguration& config, Board& board,
                            cv::Mat camMatrix, cv::Mat distCoeff, float markerSizeMeters) {
  // The order matters: config[0] exists only after the first check, and the side length below
  // reads its corners 0 and 1.
  if (config.empty()) throwError(8881, "Invalid BoardConfig that is empty", "BoardDetector::detect", kUnit);
  if (config[0].size() < 2) throwError(8881, "Invalid BoardConfig that is empty 2", "BoardDetector::detect", kUnit);

  const bool inMetres = config.mInfoType == BoardConfiguration::INFO_METERS;
  const bool inPixels = config.mInfoType == BoardConfiguration::INFO_PIXELS;
  const double firstSide = distance3d(config[0][0], config[0][1]);
  // Without a scale the board markers keep the size "unknown".
  float side = -1;
  // A configuration in metres carries its own scale and overrides the argument: corners 0.05 apart
  // give 0.05 even when 0.1 was passed.
  if (inMetres)
    side = static_cast<float>(firstSide);
  else if (markerSizeMeters > 0)
    side = markerSizeMeters;

  board.clear();
  for (const Marker& marker : markers) {
    if (config.indexOfMarkerId(marker.id) == -1) continue;
    board.push_back(marker);
    board.back().markerSize = side;
  }
  board.config = config;

  const bool scaleKnown = (markerSizeMeters > 0 && inPixels) || inMetres;
  if (!board.empty() && camMatrix.rows != 0 && scaleKnown) {
    // The first marker's side scales the whole board: 100 pixels for a 0.05 m marker give 0.0005,
    // so a corner at (300, 100) pixels lands at (0.15, 0.05) metres.
    const double factor = inPixels ? markerSizeMeters / firstSide : 1.0;
    std::vector<cv::Point3f> objectPoints;
    std::vector<cv::Point2f> imagePoints;
    for (const Marker& marker : board) {
      // Finds an entry for each marker, since the loop above kept only configured ids.
      const MarkerInfo& info = config.getMarkerInfo(marker.id);
      // Configured entries may hold fewer corners than four (files); only
      // corners present on both sides pair up.
      const size_t corners = std::min<size_t>({4, marker.size(), info.size()});
      for (size_t p = 0; p < corners; ++p) {
        imagePoints.push_back(marker[p]);
        objectPoints.push_back(cv::Point3f(static_cast<float>(info[p].x * factor),
                                           static_cast<float>(info[p].y * factor),
                                           static_cast<float>(info[p].z * factor)));
      }
    }
    if (distCoeff.total() == 0) distCoeff = cv::Mat::zeros(1, 4, CV_32FC1);
    cv::Mat rvec, tvec;
    solvePose(objectPoints, imagePoints, camMatrix, distCoeff, rvec, tvec);
    // The first pose serves to judge the corners; those that reproject closer than the bound are
    // solved again from scratch. With a bound of 2, an error of 1.5 stays and exactly 2 is
    // dropped.
    if (reprojErrorThreshold > 0) {
      std::vector<cv::Point2f> projected;
      cv::projectPoints(objectPoints, rvec, tvec, camMatrix, distCoeff, projected);
      std::vector<cv::Point3f> keptObject;
      std::vector<cv::Point2f> keptImage;
      for (size_t i = 0; i < projected.size(); ++i)
        if (cv::norm(projected[i] - imagePoints[i]) < reprojErrorThreshold) {
          keptObject.push_back(objectPoints[i]);
          keptImage.push_back(imagePoints[i]);
        }
      rvec.release();
      tvec.release();
      solvePose(keptObject, keptImage, camMatrix, distCoeff, rvec, tvec);
    }
    // The solver's vectors are brought to single precision before the turn: Rodrigues returns a
    // matrix in its input's depth, and the product in rotateAboutX needs both factors to be
    // CV_32F.
    rvec.convertTo(board.rvec, CV_32F);
    tvec.convertTo(board.tvec, CV_32F);
    if (yPerpendicular) rotateAboutX(board.rvec);
  }
  // Three markers found of four configured give 0.75; the checks above rule out a zero divisor.
  return static_cast<float>(board.size()) / static_cast<float>(config.size());
}

// RX is multiplied from the right, so the turn is about the board's own x axis and not the
// camera's. Its second column (0, c, -1) is the new y axis in old board coordinates, its third (0,
// 1, c) the new z.
void BoardDetector::rotateAboutX(cv::Mat& rotationVector) {
  cv::Mat R(3, 3, CV_32FC1);
  cv::Rodrigues(rotationVector, R);
  // The single-precision cosine of -pi/2 is -4.3711388e-8, not 0.
  const float c = std::cos(static_cast<float>(-CV_PI / 2.0));
  cv::Mat RX = cv::Mat::eye(3, 3, CV_32FC1);
  RX.at<float>(1, 1) = c;
  RX.at<float>(1, 2) = 1;
  RX.at<float>(2, 1) = -1;
  RX.at<float>(2, 2) = c;
  cv::Mat turned = R * RX;
  cv::Rodrigues(turned, rotationVector);
}

Board findBoard(const cv::Mat& image, const BoardConfiguration& config, const CameraParameters& camParams,
                float markerSizeMeters) {
  BoardDetector detector(false);
  detector.configure(config, camParams, markerSizeMeters);
  detector.detect(image);
  // The copy shares the pose matrices with the local detector's board; OpenCV's reference count
  // keeps them alive after the detector is gone.
  return detector.detectedBoard;
}

}  // namespace aruco
