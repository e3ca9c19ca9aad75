// Writes the cube tracker scenario of the C tests into a folder: frames of
// the built-in calibration cube "0001_00_09" seen from an orbit at 0.6 to
// 0.9 m (1280 x 720, fx = fy = 1000; 4x supersampled, blur sigma 1, noise
// sigma 3, in front of a cluttered background) as "frame<i>.png", and
// "frames.txt" with one line per frame: the index, the boards fully in
// view, the corners the cube pose estimation accepts on the frame, the
// distance, the true camera-from-cube pose (R row by row, t) and the OpenCV
// chain's pose (a validity flag, R, t). The calibration of the inject
// source is written to "calibration.json".
//
// Usage: CubeSequence <folder> <frames>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include <json/value.h>
#include <opencv2/imgcodecs.hpp>

#include "TestSupport/KRVTestCharucoCube.h"
#include "SequenceFiles.h"
#include "TestSupport/KRVTestCharucoCubeOracle.h"
#include "Trackers/KRVCubePoseEstimation.h"

namespace {

namespace fs = std::filesystem;
using namespace KRV;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFocal = 1000.0;

using kwtest::writePose;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::cerr << "usage: CubeSequence <folder> <frames>\n";
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    const int frames = std::atoi(argv[2]);
    fs::create_directories(folder);
    Json::Value serial;
    serial["CubeSerial"] = "0001_00_09";
    // One cube to draw and measure, one for the estimation, which writes its
    // detections into the boards.
    CubeTrackerConfig scene = parseCubeTrackerConfig(serial);
    const CubeTrackerConfig tracking = parseCubeTrackerConfig(serial);
    const IntrinsicData intrinsics(Resolution(kWidth, kHeight), kFocal / kWidth, kFocal / kHeight, 0.5, 0.5, 0.0);
    kwtest::writePinholeCalibration(folder, kWidth, kHeight, kFocal);
    const cv::Vec3d centre = Testing::cubeCentre(*scene.cube);
    std::ofstream list(folder / "frames.txt");
    list.precision(17);
    for (int i = 0; i < frames; ++i) {
      // One and a half turns, rising and sinking, nearing and receding.
      const double u = double(i) / frames;
      const double azimuth = 0.3 + 3.0 * CV_PI * u, elevation = 0.5 + 0.15 * std::sin(4.0 * CV_PI * u);
      const double distance = 0.75 + 0.15 * std::sin(2.0 * CV_PI * 2.0 * u);
      const EuclideanTransform truth = Testing::orbitPose(centre, azimuth, elevation, distance);
      const Testing::CubeFrame frame = Testing::renderCube(*scene.cube, truth, intrinsics, 4, 1.0, 3.0, unsigned(i + 1));
      const std::string name = "frame" + std::to_string(i) + ".png";
      if (!cv::imwrite((folder / name).string(), frame.image)) throw std::runtime_error("cannot write " + name);
      CubeInput input;
      input.image = Testing::greyImageOf(frame.image);
      input.intrinsics = intrinsics;
      const CubePoseResult estimate = estimateCubePose(*tracking.cube, input, tracking);
      const auto oracle = Testing::openCVCubePose(*scene.cube, frame.image, intrinsics);
      list << i << ' ' << frame.boardsInView << ' ' << estimate.numberOfCorrespondences << ' ' << distance;
      writePose(list, truth);
      list << ' ' << (oracle ? 1 : 0);
      writePose(list, oracle ? *oracle : EuclideanTransform());
      list << '\n';
    }
    return list ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "CubeSequence: " << e.what() << '\n';
    return 1;
  }
}
