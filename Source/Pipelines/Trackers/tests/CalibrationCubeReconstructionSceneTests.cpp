// The cube reconstruction node on rendered views of the five-board cube
// "0001_00_09" (1280 x 720, f = 1000 px, 0.6 to 0.9 m, blur 1, noise 3),
// its faces closed into a solid cube (closeCubeFaces): the poses of the
// boards aligned to the reference board, written by the node as a cube
// description and read back by the cube users' loader, against the scene's
// cube. The camera circles the reference board's side and, in the full
// orbit (KW_CUBE_FRAMES=150), swings past the side boards to the opposite
// board: there every board must be reconstructed within 1 mm and 0.2
// degrees. The short default run checks the boards it aligns to the same
// bounds; the values are printed.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCubeSpecification.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"
#include "TestSupport/KRVTestCharucoCube.h"
#include "TestSupport/KRVTestGreyImage.h"
#include "Trackers/KRVCalibrationCubeReconstruction_v1.h"
#include "DataBases/Camera/KRVExtrinsicData.h"

using namespace KRV;

namespace {

/* 30 frames, the full orbit of 150 in the accuracy program
 * (KW_FULL_SEQUENCES); KW_CUBE_FRAMES sets another count. */
int frameCount() {
  const char* value = std::getenv("KW_CUBE_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  if (count > 0) return count;
#ifdef KW_FULL_SEQUENCES
  return 150;
#else
  return 30;
#endif
}

using Testing::cubeCentre;

/* Camera from cube, at `distance` from the centre in `direction`, looking at it. */
EuclideanTransform orbitPose(const cv::Vec3d& centre, const cv::Vec3d& direction, double distance) {
  const cv::Vec3d position = centre + distance * direction;
  const cv::Vec3d z = cv::normalize(centre - position);
  const cv::Vec3d up = std::fabs(z[2]) > 0.9 ? cv::Vec3d(0, 1, 0) : cv::Vec3d(0, 0, 1);
  const cv::Vec3d x = cv::normalize(z.cross(up));
  const cv::Vec3d y = z.cross(x);
  OXM::Math::MatrixF<double, 3, 3> R;
  for (int c = 0; c < 3; ++c) {
    R(0, c) = x[c];
    R(1, c) = y[c];
    R(2, c) = z[c];
  }
  const cv::Vec3d t = -cv::Vec3d(x.dot(position), y.dot(position), z.dot(position));
  EuclideanTransform pose;
  pose.setRotationMatrix(R);
  pose.setTranslation(OXM::Math::VectorF<double, 3>(t[0], t[1], t[2]));
  pose.setValid(true);
  return pose;
}

struct Rigid {
  cv::Matx33d R;
  cv::Vec3d t;
};

Rigid rigidOf(const CharucoBoard& board) {
  const auto M = board.getSRt().getRotationMatrix();
  const auto t = board.getSRt().getT();
  Rigid r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.R(i, j) = M(i, j);
  r.t = cv::Vec3d(t[0], t[1], t[2]);
  return r;
}

/* Board i in the reference board's frame. */
Rigid relative(const CharucoBoard& reference, const CharucoBoard& board) {
  const Rigid a = rigidOf(reference), b = rigidOf(board);
  return {a.R.t() * b.R, a.R.t() * (b.t - a.t)};
}

double angleDegrees(const cv::Matx33d& a, const cv::Matx33d& b) {
  const cv::Matx33d d = a.t() * b;
  return std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / CV_PI;
}

}  // namespace

TEST(CalibrationCubeReconstructionScene, ReconstructsTheBoardPosesOfARenderedCube) {
  Json::Value serial(Json::objectValue);
  serial["CubeSerial"] = "0001_00_09";
  const std::shared_ptr<CharucoCube> truth = loadCubeSpecification(serial);
  const std::vector<CharucoBoard*> truthBoards = getCharucoBoards(*truth);
  ASSERT_EQ(truthBoards.size(), 5u);
  Testing::closeCubeFaces(*truth);

  // The boards' definitions without their poses; the first is the reference.
  Json::Value configuration(Json::objectValue);
  configuration["parameters"]["CubeSpecification"] = Json::arrayValue;
  for (const CharucoBoard* b : truthBoards) {
    Json::Value boardEntry(Json::objectValue);
    boardEntry["DictionaryType"] = b->getDictionaryType().get();
    boardEntry["FirstMarkerIdx"] = b->getFirstMarkerIdx();
    boardEntry["NbSquaresX"] = b->getNbSquaresX();
    boardEntry["NbSquaresY"] = b->getNbSquaresY();
    boardEntry["MarkerSize"] = b->getMarkerSize();
    boardEntry["SquaresSize"] = b->getSquaresSize();
    boardEntry["CheckerBoardBorderSz"] = b->getCheckerBoardBorderSize();
    boardEntry["EdgeFieldSizeFactor"] = b->getCheckerBoardOutmostRatio();
    configuration["parameters"]["CubeSpecification"].append(boardEntry);
  }
  CalibrationCubeReconstruction_v1 node;
  node.load(configuration);
  // The renderer draws through `intrinsics` with pixel centres at integers;
  // the node gets the same camera in the SDK's convention (centres at
  // i + 0.5), its principal point half a pixel further.
  const IntrinsicData intrinsics(Resolution(1280, 720), 1000.0 / 1280, 1000.0 / 720, 0.5, 0.5, 0.0);
  const IntrinsicData sdkIntrinsics(Resolution(1280, 720), 1000.0 / 1280, 1000.0 / 720, 640.5 / 1280, 360.5 / 720,
                                    0.0);
  ASSERT_TRUE(node.callSetter("intrinsic", std::make_shared<IntrinsicDataPerspective>(sdkIntrinsics)));

  // Around the reference board's normal, 20 to 90 degrees off it so that the
  // reference board and its neighbours are in view; the full orbit swings
  // out to 126 degrees, where the opposite board shows beside the side ones.
  const cv::Vec3d centre = cubeCentre(*truth);
  const Rigid reference = rigidOf(*truthBoards[0]);
  const cv::Vec3d normal(reference.R(0, 2), reference.R(1, 2), reference.R(2, 2));
  const cv::Vec3d outwards = -normal;  // a board's z axis points into the board, away from its viewer
  const cv::Vec3d u = cv::normalize(outwards.cross(std::fabs(outwards[0]) < 0.9 ? cv::Vec3d(1, 0, 0) : cv::Vec3d(0, 1, 0)));
  const cv::Vec3d v = outwards.cross(u);
  const int frames = frameCount();
  const bool fullOrbit = frames >= 150;
  for (int i = 0; i < frames; ++i) {
    const double around = 2.0 * CV_PI * i / frames, tilt = fullOrbit ? 1.2 + 1.0 * std::sin(3.0 * around) : 0.95 + 0.6 * std::sin(3.0 * around);
    const double distance = 0.75 + 0.15 * std::sin(2.0 * around + 0.5);
    const cv::Vec3d direction =
        cv::normalize(std::cos(tilt) * outwards + std::sin(tilt) * (std::cos(around) * u + std::sin(around) * v));
    const Testing::CubeFrame frame =
        Testing::renderCube(*truth, orbitPose(centre, direction, distance), intrinsics, 2, 1.0, 3.0, unsigned(i));
    ASSERT_TRUE(node.callSetter("image", Testing::rgbaImageOf(frame.image)));
    AbstractApplication::the()->step();  // the application's frame step numbers the history's frames
    node.apply();
  }

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kw_cube_scene_" + std::to_string(::getpid())) / "cube.xml";
  ASSERT_TRUE(node.writeInitData("file:" + file.string()));
  Json::Value written(Json::objectValue);
  written["CubeSpecificationURI"] = "file:" + file.string();
  const std::shared_ptr<CharucoCube> result = loadCubeSpecification(written);
  std::filesystem::remove_all(file.parent_path());
  const std::vector<CharucoBoard*> boards = getCharucoBoards(*result);
  ASSERT_EQ(boards.size(), truthBoards.size());
  EXPECT_TRUE(boards[0]->getUseForInit());
  int aligned = 0;
  for (std::size_t i = 1; i < boards.size(); ++i) {
    const Rigid ours = relative(*boards[0], *boards[i]), expected = relative(*truthBoards[0], *truthBoards[i]);
    const double mm = 1000.0 * cv::norm(ours.t - expected.t), degrees = angleDegrees(ours.R, expected.R);
    std::printf("board %zu %s: %.3f mm, %.3f deg\n", i, boards[i]->getAlignmentState().get().c_str(), mm, degrees);
    if (boards[i]->getAlignmentState().getId() < Marker::ALIGNED) continue;
    ++aligned;
    EXPECT_LT(mm, 1.0) << i;
    EXPECT_LT(degrees, 0.2) << i;
  }
  EXPECT_GE(aligned, fullOrbit ? int(boards.size()) - 1 : 2);
}
