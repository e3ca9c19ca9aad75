/*
 * Tests the pose estimation for a ChArUco cube and the configuration that steers it. Synthetic
 * corners are made by projecting the cube's 3D points with a known pose and seeded noise, so the
 * estimated pose can be compared with the truth without any image processing. A separate test
 * sends an image without the cube through the complete estimation, and the last one follows
 * configuration values from JSON and from text attributes into the parsed structure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "Base/KRVException.h"
#include "ChArUco/KRVCubeSpecification.h"
#include "Math/KRVRotationFunctions.h"
#include "Trackers/KRVCubePoseEstimation.h"

namespace KRV {
namespace {

// The serial alone is enough to describe the cube. Without it, or a specification URI, parsing
// throws, as the last test checks.
Json::Value cubeParameters() {
  Json::Value parameters(Json::objectValue);
  parameters["CubeSerial"] = "0001_00_09";
  return parameters;
}

IntrinsicData hdIntrinsics() {
  return IntrinsicData(Resolution(1280, 720), 1000.0 / 1280, 1000.0 / 720, 0.5, 0.5, 0.0);
}

/// Camera from cube: the cube at `distance` seen from an oblique direction.
EuclideanTransform cubePose(double distance) {
  // The rotation vector has a length of about 2.41, an angle of roughly 138 degrees, and its axis
  // lies along none of the coordinate axes, so a mix-up of axes or signs cannot go unnoticed.
  const auto q = rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(2.3, -0.6, 0.4));
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(0.01, -0.02, distance), q, true);
}

/// The corners of every board that faces the camera, projected with image
/// noise, as the detection would collect them.
Marker::CorrespondenceContainer projectedCorners(CharucoCube& cube, const EuclideanTransform& pose,
                                                 const IntrinsicData& intrinsics, double noise, unsigned seed) {
  // Marks every board as found, because no detector runs here that would do it. The
  // correspondences are then collected from the boards as after a real detection.
  for (CharucoBoard* board : getCharucoBoards(cube)) {
    board->updateCorrespondencies();
    board->setDetected(true);
    board->setInlier(true);
  }
  Marker::CorrespondenceContainer all = collectCorrespondencies(cube);
  Marker::CorrespondenceContainer visible;
  // A fixed seed repeats the same noise in every run, so the error limits in the tests do not fail
  // by chance.
  std::mt19937 engine(seed);
  std::normal_distribution<double> n(0.0, noise);
  const auto& K = intrinsics.getK();
  // Each correspondence is taken by value, since its 2D point is overwritten below while the
  // collected list stays as it is.
  for (HomgPointsCovCorrespondency c : all) {
    const HomgPoint3d& p = c.get3DPoint();
    const auto x = pose * OXM::Math::VectorF<double, 3>(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
    // Points at or behind the camera plane have to go before the division by depth, which would
    // otherwise mirror them into the image or divide by zero.
    if (x[2] <= 0.0) continue;
    // K is stored row by row, so K[0] and K[4] are the focal lengths and K[2] and K[5] the
    // principal point. For x = (0.07, 0, 0.7) and no noise, u is 1000 * 0.1 + 640 = 740.
    const double u = K[0] * x[0] / x[2] + K[2] + n(engine), v = K[4] * x[1] / x[2] + K[5] + n(engine);
    if (u < 0 || v < 0 || u > 1280 || v > 720) continue;
    c.set2DPoint(u, v, 1.0);
    c.setInlier(true);
    visible.push_back(c);
  }
  return visible;
}

// The w of the relative quaternion is the cosine of half the angle between both rotations. The
// absolute value is needed because q and -q are the same rotation, and the minimum keeps rounding
// above 1 from turning acos into NaN. A w of 0.9999985 gives about 0.2 degrees.
double rotationErrorDeg(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto q = a.getRotation() * b.getRotation().conjugate();
  return 2.0 * std::acos(std::min(1.0, std::fabs(q.w))) * 180.0 / M_PI;
}

TEST(CubePoseEstimation, RefinesFromSixCorrespondencesOnAndChecksTheFinalError) {
  CubeTrackerConfig config = parseCubeTrackerConfig(cubeParameters());
  ASSERT_TRUE(config.cube);
  const IntrinsicData intrinsics = hdIntrinsics();
  const EuclideanTransform truth = cubePose(0.7);
  Marker::CorrespondenceContainer corners = projectedCorners(*config.cube, truth, intrinsics, 0.3, 1);
  // Guarantees that the subsets of 5 and 6 below can be spread over the corners with a step of at
  // least 2.
  ASSERT_GE(corners.size(), 12u);

  const EuclideanTransform pose = estimateCubePoseFromCorrespondences(corners, intrinsics, 10.0);
  ASSERT_TRUE(pose.isValid());
  const auto d = pose.getTranslation() - truth.getTranslation();
  // The allowance grows with distance: 0.001 fixed plus 0.1 % of 0.7 gives 0.0017.
  EXPECT_LT(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 0.001 + 0.001 * 0.7);
  EXPECT_LT(rotationErrorDeg(pose, truth), 0.2);

  struct Row {
    size_t count;
    double maxFinalError;
    bool valid;
  };
  // 5 correspondences: no refinement, the invalid identity; 6 refine. A
  // final error of a noisy fit is above 0; a negative bound switches the
  // check off.
  for (const Row& row : {Row{5, 10.0, false}, Row{6, 10.0, true}, Row{corners.size(), 0.0, false},
                         Row{corners.size(), 1e-9, false}, Row{corners.size(), -1.0, true}}) {
    Marker::CorrespondenceContainer subset;
    // Spreads the picks over the whole list instead of taking neighbours from its start, which
    // could lie on a single board. With 40 corners and a count of 6 the step is 6 and the indices
    // run from 0 to 30; with the full count the step is 1.
    for (size_t i = 0; i < row.count; ++i) subset.push_back(corners[i * (corners.size() / row.count)]);
    const EuclideanTransform result = estimateCubePoseFromCorrespondences(subset, intrinsics, row.maxFinalError);
    EXPECT_EQ(result.isValid(), row.valid) << row.count << " " << row.maxFinalError;
    if (row.count < 6) EXPECT_EQ(result.getTranslation(), (OXM::Math::VectorF<double, 3>(0, 0, 0)));
  }

  // Uncalibrated intrinsics are a configuration error.
  IntrinsicData uncalibrated = intrinsics;
  // Only the flag changes; the numbers are still those that gave a good pose above, so the
  // exception can come from nothing else.
  uncalibrated.calibrated(false);
  EXPECT_THROW(estimateCubePoseFromCorrespondences(corners, uncalibrated, 10.0), RuntimeException);
}

TEST(CubePoseEstimation, AnImageWithoutTheCubeCountsNothingAndDrawsOnlyWhenAsked) {
  CubeTrackerConfig config = parseCubeTrackerConfig(cubeParameters());
  CubeInput input;
  // The image gets its size but no cube is drawn into it, so the detection has nothing to find.
  input.image->allocate(320, 240);
  input.intrinsics = IntrinsicData(Resolution(320, 240), 1.0, 1.3, 0.5, 0.5, 0.0);
  CubePoseResult result = estimateCubePose(*config.cube, input, config);
  EXPECT_FALSE(result.pose.isValid());
  EXPECT_EQ(result.numberOfCorrespondences, 0u);
  EXPECT_FALSE(result.debugImage.has_value());
  // The same image and configuration are used again, so the attribute alone accounts for the
  // drawing. It has to appear even though no pose was found.
  ASSERT_TRUE(config.setAttribute("debugLevel", "1"));
  result = estimateCubePose(*config.cube, input, config);
  ASSERT_TRUE(result.debugImage.has_value());
  EXPECT_EQ(result.debugImage->getWidth(), 320u);
}

TEST(CubeTrackerConfig, KeysAttributesAndErrors) {
  Json::Value parameters = cubeParameters();
  parameters["maxFinalError"] = 2.5;
  parameters["detector"]["minimumNumberOfChessboardCorners"] = 8;
  parameters["detector"]["minimumRefinementWindowSize"] = 3;
  // Given as text on purpose: a number in quotes is accepted for this key and must arrive as 0.5.
  parameters["detector"]["refinementWindowSafetyFactor"] = "0.5";
  CubeTrackerConfig config = parseCubeTrackerConfig(parameters);
  EXPECT_EQ(config.maxFinalError, 2.5);
  EXPECT_EQ(config.detection.minNbChessBoardCorners, 8u);
  EXPECT_EQ(config.detection.minimumRefinementWindowSize, 3u);
  EXPECT_EQ(config.detection.refinementWindowSafetyFactor, 0.5);
  EXPECT_EQ(config.detection.debugImage, 0.0);

  struct Row {
    const char* name;
    const char* value;
    bool known;
  };
  // Attributes use the plain key, without the detector level that the JSON needs. The return value
  // tells whether the name is known, and quality is not.
  for (const Row& row : {Row{"debugLevel", "3", true}, Row{"maxFinalError", "-1", true},
                         Row{"minimumNumberOfChessboardCorners", "4", true},
                         Row{"minimumRefinementWindowSize", "7", true},
                         Row{"refinementWindowSafetyFactor", "0.25", true}, Row{"quality", "1", false}}) {
    EXPECT_EQ(config.setAttribute(row.name, row.value), row.known) << row.name;
  }
  // The level was set to 3, but it acts as a switch, so every positive value here ends up as 1.0
  // and the values 0 and -2 below as 0.0.
  EXPECT_EQ(config.detection.debugImage, 1.0);
  EXPECT_EQ(config.maxFinalError, -1.0);
  EXPECT_EQ(config.detection.minNbChessBoardCorners, 4u);
  EXPECT_EQ(config.detection.minimumRefinementWindowSize, 7u);
  EXPECT_EQ(config.detection.refinementWindowSafetyFactor, 0.25);
  for (const char* off : {"0", "-2"}) {
    config.setAttribute("debugLevel", off);
    EXPECT_EQ(config.detection.debugImage, 0.0) << off;
  }
  // Zero must be stored as a real bound. It rejects every noisy fit, while a negative value
  // switches the check off, so the two must not be merged.
  EXPECT_TRUE(config.setAttribute("maxFinalError", "0"));
  EXPECT_EQ(config.maxFinalError, 0.0);
  // The quoted text is valid JSON but no number, so it throws instead of returning false, which is
  // reserved for unknown names.
  EXPECT_ANY_THROW(config.setAttribute("debugLevel", "\"high\""));

  try {
    parseCubeTrackerConfig(Json::Value(Json::objectValue));
    ADD_FAILURE();
  } catch (const LoadingException& e) {
    EXPECT_NE(std::string(e.what()).find("Please specify either `CubeSerial` or `CubeSpecificationURI`"),
              std::string::npos);
  }
  Json::Value negative = cubeParameters();
  // The window size is unsigned, so -1 has to be refused with a message naming the type rather
  // than wrap around to a huge window.
  negative["detector"]["minimumRefinementWindowSize"] = -1;
  try {
    parseCubeTrackerConfig(negative);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("UInt32"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace KRV
