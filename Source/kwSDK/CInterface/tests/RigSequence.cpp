// Writes the rig scenario of the C tests into a folder: three cameras
// (1280 x 720, fx = fy = 1000, no distortion) 0.25 m apart converging on a
// point 0.8 m ahead see the five-board cube "0001_00_09", its faces closed
// into a solid cube, at changing positions (2x supersampled, blur sigma 1,
// noise sigma 3); the second position is held for three frames. Files:
// "cube.xml", the cube description the node reads; "calibration.json", the
// cameras' calibration for the inject source; "rig.txt", one line per camera
// with its camera-from-rig pose (R row by row, t); "frames.txt", one line per
// multi-view frame with its index, its position's index and the rig-from-cube
// pose; "frame<i>_cam<k>.png" the views.
//
// Usage: RigSequence <folder> <positions>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>
#include <opencv2/imgcodecs.hpp>

#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCubeSpecification.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "Math/KRVEuclideanTransform.h"
#include "TestSupport/KRVTestCharucoCube.h"
#include "SequenceFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace KRV;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFocal = 1000.0;

using kwtest::writePose;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 1) {
    std::cerr << "usage: RigSequence <folder> <positions>\n";
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    const int positions = std::atoi(argv[2]);
    fs::create_directories(folder);
    Json::Value serial;
    serial["CubeSerial"] = "0001_00_09";
    const std::shared_ptr<CharucoCube> cube = loadCubeSpecification(serial);
    Testing::closeCubeFaces(*cube);
    std::ofstream(folder / "cube.xml") << XMLSerialization::writeToString(*cube);
    kwtest::writePinholeCalibration(folder, kWidth, kHeight, kFocal);
    const IntrinsicData intrinsics(Resolution(kWidth, kHeight), kFocal / kWidth, kFocal / kHeight, 0.5, 0.5, 0.0);
    const std::vector<EuclideanTransform> rig = Testing::convergingRig();
    {
      std::ofstream out(folder / "rig.txt");
      out.precision(17);
      for (const EuclideanTransform& camera : rig) {
        writePose(out, camera);
        out << '\n';
      }
    }

    std::mt19937 rng(3);
    std::ofstream list(folder / "frames.txt");
    list.precision(17);
    int index = 0;
    for (int i = 0; i < positions; ++i) {
      const EuclideanTransform rigFromCube = Testing::rigFromCubeOnOrbit(*cube, i, positions, rng);
      for (int repeat = 0; repeat < (i == 1 ? 3 : 1); ++repeat, ++index) {
        for (std::size_t k = 0; k < rig.size(); ++k) {
          const Testing::CubeFrame view = Testing::renderCube(*cube, rig[k] * rigFromCube, intrinsics, 2, 1.0, 3.0,
                                                              unsigned(100 * i + 10 * repeat + int(k)));
          const std::string name = "frame" + std::to_string(index) + "_cam" + std::to_string(k) + ".png";
          if (!cv::imwrite((folder / name).string(), view.image)) throw std::runtime_error("cannot write " + name);
        }
        list << index << ' ' << i;
        writePose(list, rigFromCube);
        list << '\n';
      }
    }
    return list ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "RigSequence: " << e.what() << '\n';
    return 1;
  }
}
