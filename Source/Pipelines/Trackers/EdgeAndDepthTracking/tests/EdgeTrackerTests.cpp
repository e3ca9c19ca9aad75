// The edge path of the tracking step on the rendered plate of the edge-
// tracking fixtures: stages, search-only tracking, the initial-pose
// refinement, the line-search debug images and the validation's decisions.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVEdgeTracker.h"
#include "EdgeTestScene.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

// Runs the edge tracker against synthetic images of a plate rendered at a known pose, so results
// can be measured against that pose. Most tests take the truth, render a view, move the start away
// from it with a fixed offset, and pass a new plate model to tracking, refinement or validation.
// The model owns the control points, and the tracker receives lists that refer to them, so the
// model has to outlive the call. Validation tests skip the search by planting hypotheses at the
// true projection, which leaves the thresholds to decide the outcome. Rotations are in radians and
// translations in metres, while the motion limits of the configuration are in degrees and
// millimetres.
constexpr double kPlateDegree = M_PI / 180.0;

EuclideanTransform edgePlateTruth() { return EdgeTest::pose(0.3, -0.25, 0.2, 0.01, -0.005, 0.5); }

std::shared_ptr<ImageGREY> plateImage(const EuclideanTransform& pose) {
  return std::make_shared<ImageGREY>(EdgeTest::renderPlate(pose));
}

// The same image fills the three image slots, so the coarse stage and the full search see
// identical pixels unless a test replaces one slot. The intrinsics are fixed at 640 pixels wide,
// so an image of another size in the main slot does not match them.
CameraView plateViewOf(std::shared_ptr<ImageGREY> image, const EuclideanTransform& extrinsic = EuclideanTransform::identity()) {
  return {image, image, image, EdgeTest::intrinsics640(), extrinsic};
}

// The model tracker's defaults, with the thresholds of the plate scene
// (a grey step of 160 and about 120 control points).
TrackingConfiguration edgePlateConfiguration() {
  TrackingConfiguration c;
  // A threshold of 20 is an eighth of the plate's grey step, so its edges pass clearly while a
  // uniform image offers nothing.
  c.lineGradientThreshold = 20.0;
  c.minNumOfCorrespondences = 20;
  // Poses are in metres, so the factor 1000 makes position limits read as millimetres: a move of
  // 0.005 is compared as 5.
  c.metric = 1000.0f;
  return c;
}

// `truth` moved by `metres` and turned by `radians` in a direction set by `turn`.
SimilarityTransform offset(const EuclideanTransform& truth, double metres, double radians, double turn) {
  const double c = std::cos(turn), s = std::sin(turn);
  // The axis (c, s, 0) and the direction (s, -0.6c, 0.8c) both have unit length, since 0.36 + 0.64
  // = 1. The start is therefore off by exactly the requested distance whatever the turn. With
  // metres = 0.02 and turn = 0 the shift is (0, -0.012, 0.016), whose length is 0.02.
  const EuclideanTransform delta =
      EdgeTest::pose(radians * c, radians * s, 0.0, metres * s, -metres * c * 0.6, metres * c * 0.8);
  EuclideanTransform start = truth;
  start.setRotation((delta.getRotation() * truth.getRotation()).normalized());
  // Translation is added separately instead of composing the two transforms. A composed rotation
  // would also swing the plate's position, half a metre from the camera, and the position error
  // would no longer equal the requested distance.
  start.setTranslation(truth.getTranslation() + delta.getTranslation());
  return SimilarityTransform(start, 1.0);
}

double positionError(const SimilarityTransform& a, const EuclideanTransform& b) {
  return EdgeTest::translationDistance(a.getEuclideanTransform(), b);
}
double angleError(const SimilarityTransform& a, const EuclideanTransform& b) {
  return EdgeTest::rotationDistance(a.getEuclideanTransform(), b);
}

// The plate's control points, one list per camera.
struct PlateModel {
  // The points are sized before the loop and filled before their list is taken, because the lists
  // refer to elements of these deques. Replacing a deque later, or copying the model and dropping
  // the original, would leave the lists referring to the wrong points.
  explicit PlateModel(std::size_t cameras = 1) : points(cameras) {
    for (auto& list : points) {
      list = EdgeTest::plateEdges();
      lists.push_back(EdgeTest::pointersTo(list));
    }
  }
  /// One hypothesis per point at its projection under `truth`, as a search
  /// at the true pose finds them.
  PlateModel& withHypothesesAt(const EuclideanTransform& truth) {
    // The same pose is used for each camera without applying an extrinsic, so this fits views
    // whose extrinsic is the identity.
    for (auto& list : points) EdgeTest::plantHypotheses(list, truth);
    return *this;
  }
  std::vector<std::deque<LineControlPointCorrespondency>> points;
  std::vector<LineControlPointList> lists;
};

}  // namespace

TEST(EdgeTracker, ConvergesFromPerturbedPosesAndNeverValidatesAWrongOne) {
  struct Row {
    double metres;
    double degrees;
    bool useInit;
    std::size_t cameras;
  };
  const EuclideanTransform truth = edgePlateTruth();
  // The second camera 4 cm to the side, turned towards the plate.
  const EuclideanTransform side = EdgeTest::pose(0.0, -0.08, 0.0, -0.04, 0.0, 0.0);
  // The second image is rendered at side * truth and its view carries side as extrinsic. An
  // extrinsic thus maps from the tracking frame into that camera's frame. Rendering and extrinsic
  // must change together, or the two views would contradict each other.
  const std::vector<CameraView> views{plateViewOf(plateImage(truth)), plateViewOf(plateImage(side * truth), side)};
  const EdgeTracker tracker;
  // The larger start error of 10 mm and 5 degrees is paired with the init stage, while 5 mm and 2
  // degrees must also converge without it, for one camera and for two.
  for (const Row& row : {Row{0.005, 2.0, false, 1}, Row{0.005, 2.0, true, 1}, Row{0.01, 5.0, true, 1},
                         Row{0.005, 2.0, false, 2}, Row{0.01, 5.0, true, 2}}) {
    int converged = 0, validButWrong = 0;
    const int trials = 6;
    for (int k = 0; k < trials; ++k) {
      // A new model per trial keeps hypotheses left on the points by one run out of the next.
      PlateModel model(row.cameras);
      const std::vector<CameraView> used(views.begin(), views.begin() + long(row.cameras));
      // The trial index serves as the turn in radians, so six trials spread the start directions
      // around the circle in steps of about 57 degrees and stay repeatable.
      const TrackingResult result =
          tracker.track(edgePlateConfiguration(), used, model.lists, offset(truth, row.metres, row.degrees * kPlateDegree, k),
                        EuclideanTransform::identity(), row.useInit);
      const double position = positionError(result.pose, truth), angle = angleError(result.pose, truth);
      if (result.pose.isValid() && position < 0.002 && angle < kPlateDegree) ++converged;
      // The limits are wider than those for convergence. A valid result 3 mm off counts in neither
      // total, but it still fails the test because every trial has to converge.
      if (result.pose.isValid() && (position > 0.005 || angle > 3.0 * kPlateDegree)) ++validButWrong;
      EXPECT_EQ(result.cameraValid.size(), row.cameras);
      EXPECT_FALSE(result.debugImages);
    }
    EXPECT_EQ(converged, trials) << row.metres << " m, " << row.degrees << " deg, init " << row.useInit << ", "
                                 << row.cameras << " cameras";
    EXPECT_EQ(validButWrong, 0);
  }
}

TEST(EdgeTracker, ConvergesUnderTheOneAxisRotationConstraint) {
  // The constraint frame is the plate's own: the plate turns about its
  // normal and moves.
  const EuclideanTransform truth = edgePlateTruth();
  const std::vector<CameraView> views{plateViewOf(plateImage(truth))};
  TrackingConfiguration configuration = edgePlateConfiguration();
  configuration.constraintType = 6;
  double frame[12];
  PoseParameters::writeExtrinsic(truth, frame);
  // The constraint frame goes to the update function as a list of parameter blocks, here holding
  // one block of 12 values. The array keeps a pointer to frame, so frame must stay alive through
  // the loop.
  void* others[1] = {frame};
  const EdgeTracker tracker;
  for (const std::array<double, 4>& increment : {std::array<double, 4>{2.0 * kPlateDegree, 0.004, -0.003, 0.002},
                                                 std::array<double, 4>{-5.0 * kPlateDegree, -0.006, 0.005, -0.004}}) {
    double block[12];
    PoseParameters::writeExtrinsic(truth, block);
    // The increment holds an angle in radians followed by three shifts in metres. Applying it with
    // the constraint's own update puts the start on the constrained motion, so the optimiser can
    // get back to the truth without leaving it.
    PoseParameterFunctions::updatePoseAboutAxis(increment.data(), block, others);
    const SimilarityTransform start(PoseParameters::toExtrinsic(block), 1.0);
    // Guards the checks below: a start already within 2 mm would pass them even if tracking did
    // nothing.
    ASSERT_GT(positionError(start, truth), 0.002) << "the start is off";
    for (bool useInit : {false, true}) {
      PlateModel model;
      // The truth is passed as the constraint frame, where the unconstrained tests pass the
      // identity. It has to be the frame that was used to build the start.
      const TrackingResult result = tracker.track(configuration, views, model.lists, start, truth, useInit);
      EXPECT_TRUE(result.pose.isValid()) << increment[0] << " " << useInit;
      EXPECT_LT(positionError(result.pose, truth), 0.002) << increment[0] << " " << useInit;
      EXPECT_LT(angleError(result.pose, truth), kPlateDegree) << increment[0] << " " << useInit;
    }
  }
}

TEST(EdgeTracker, TheCoarseStageSearchesTheInitImage) {
  const EuclideanTransform truth = edgePlateTruth();
  auto full = plateImage(truth);
  auto half = std::make_shared<ImageGREY>();
  ImageHelper::resize(*full, *half, Resolution(320, 240), 0);
  CameraView view = plateViewOf(full);
  // Only the init slot gets the half-size image, so the width of the returned debug image tells
  // which one was searched: 320 for the coarse stage, 640 for the full image. The view's
  // intrinsics stay at 640.
  view.initImage = half;
  TrackingConfiguration configuration = edgePlateConfiguration();
  configuration.debug = true;
  const EdgeTracker tracker;
  struct Case {
    bool useInit;
    uint64_t debugWidth;
  };
  for (const Case& c : {Case{true, 320}, Case{false, 640}}) {
    PlateModel model;
    const TrackingResult result = tracker.track(configuration, {view}, model.lists,
                                                offset(truth, 0.005, 2.0 * kPlateDegree, 1.0),
                                                EuclideanTransform::identity(), c.useInit);
    ASSERT_TRUE(result.debugImages);
    ASSERT_EQ(result.debugImages->size(), 1u);
    EXPECT_EQ(result.debugImages->front()->getWidth(), c.debugWidth);
    EXPECT_TRUE(result.pose.isValid());
    EXPECT_LT(positionError(result.pose, truth), 0.002);
  }
}

TEST(EdgeTracker, SearchOnlyTrackingKeepsThePredictedPose) {
  const EuclideanTransform truth = edgePlateTruth();
  TrackingConfiguration configuration = edgePlateConfiguration();
  configuration.disablePoseEstimation = true;
  const EdgeTracker tracker;
  struct Case {
    SimilarityTransform predicted;
    bool valid;
  };
  // The true pose passes validation, while a prediction 20 mm and 5 degrees off is found invalid.
  // In both cases the pose must come back unchanged, hence the exact comparison without a
  // tolerance.
  for (const Case& c : {Case{SimilarityTransform(truth, 1.0), true}, Case{offset(truth, 0.02, 5.0 * kPlateDegree, 0.0), false}}) {
    PlateModel model;
    const TrackingResult result = tracker.track(configuration, {plateViewOf(plateImage(truth))}, model.lists, c.predicted,
                                                EuclideanTransform::identity(), false);
    EXPECT_EQ(result.pose.getTranslation(), c.predicted.getTranslation());
    EXPECT_EQ(result.pose.getRotation(), c.predicted.getRotation());
    EXPECT_EQ(result.pose.isValid(), c.valid);
    // No normal matrix: the conditioning stays reset.
    EXPECT_EQ(result.poseConditioning.values, (std::array<double, 6>{1, 1, 1, 0, 0, 0}));
  }
}

TEST(EdgeTracker, RefinementFrameReducesTheInitImageToAtMost640Pixels) {
  struct Case {
    uint64_t width, height, expectedWidth, expectedHeight;
  };
  // 1920 x 1080 shrinks by a factor of 3 to 640 x 360 and keeps its aspect ratio. The two smaller
  // sizes already fit and must not be enlarged.
  for (const Case& c : {Case{1920, 1080, 640, 360}, Case{320, 240, 320, 240}, Case{480, 640, 480, 640}}) {
    auto image = std::make_shared<ImageRGB>();
    image->allocate(c.width, c.height);
    CameraView view{image, image, image, IntrinsicData::makeGuessed(Resolution(c.width, c.height)), {}};
    const SearchFrame frame = makeRefinementFrame(view);
    ASSERT_NE(dynamic_cast<const ImageRGB*>(frame.image.get()), nullptr);
    // The frame holds an image object of its own even when no reduction is needed, so it does not
    // alias the view's init image.
    EXPECT_NE(frame.image, view.initImage);
    EXPECT_EQ(frame.image->getWidth(), c.expectedWidth);
    EXPECT_EQ(frame.image->getHeight(), c.expectedHeight);
    // The intrinsics must follow the reduced image, otherwise projected points would land at the
    // scale of the larger one.
    EXPECT_EQ(scaledIntrinsics(frame).getWidth(), c.expectedWidth);
  }
}

TEST(EdgeTracker, RefineInitPoseConvergesAndAlwaysAnswersAValidPose) {
  const EuclideanTransform truth = edgePlateTruth();
  const EdgeTracker tracker;
  {
    PlateModel model;
    const SimilarityTransform refined =
        tracker.refineInitPose(edgePlateConfiguration(), plateViewOf(plateImage(truth)), offset(truth, 0.008, 4.0 * kPlateDegree, 2.0),
                               EuclideanTransform::identity(), model.lists);
    EXPECT_TRUE(refined.isValid());
    EXPECT_LT(positionError(refined, truth), 0.002);
    EXPECT_LT(angleError(refined, truth), kPlateDegree);
  }
  {
    // Nothing to find: every round fails validation, the pose is still valid.
    PlateModel model;
    auto blank = std::make_shared<ImageGREY>(EdgeTest::greyImage(640, 480, 90));
    SimilarityTransform start = offset(truth, 0.008, 4.0 * kPlateDegree, 2.0);
    // Starting from an invalid pose shows that refinement sets the flag itself and does not just
    // carry it over from the input.
    start.setValid(false);
    const SimilarityTransform refined = tracker.refineInitPose(edgePlateConfiguration(), plateViewOf(blank), start,
                                                               EuclideanTransform::identity(), model.lists);
    EXPECT_TRUE(refined.isValid());
  }
}

TEST(EdgeTracker, DebugImageMarksSearchWindowsAndHypotheses) {
  ImageGREY image = EdgeTest::greyImage(64, 48, 10);
  std::deque<LineControlPointCorrespondency> points(2);
  points[0].setImagePoint(20.5, 24.5);
  points[0].setDirection2D(1.0, 0.0);
  // The coordinates are cut down to pixel (20, 30), which lies inside the point's own search
  // window, so this mark replaces one window pixel.
  points[0].hypotheses().push_back({20.7, 30.2, 80.0f, 1.0});
  // Off the image: never written.
  points[0].hypotheses().push_back({-3.0, 70.0, 80.0f, 1.0});
  // This point lies far outside the 64 x 48 image, so its whole window has to be skipped. Any
  // stray write would show up as an unexpected pixel in the scan below.
  points[1].setImagePoint(500.0, 500.0);
  points[1].setDirection2D(0.0, 1.0);
  // The range of 10 gives 2 * 10 + 1 = 21 samples across the edge direction. The first point's
  // direction is horizontal, so its window is the vertical strip in column 20, from row 14 to row
  // 34. Leaving out three samples at either end marks rows 17 to 31.
  const auto images = drawLineSearchDebugImages({EdgeTest::pointersTo(points)}, {&image}, 10);
  ASSERT_EQ(images.size(), 1u);
  const ImageGREY& debug = *images[0];
  ASSERT_EQ(debug.getWidth(), 64u);
  int window = 0, hypotheses = 0, untouched = 0;
  for (uint64_t y = 0; y < 48; ++y) {
    for (uint64_t x = 0; x < 64; ++x) {
      const uint8_t v = debug.getPixels()[y * 64 + x].value;
      if (v == 50) {
        ++window;
        EXPECT_EQ(x, 20u);
      } else if (v == 255) {
        ++hypotheses;
        EXPECT_EQ(x, 20u);
        EXPECT_EQ(y, 30u);
      } else {
        EXPECT_EQ(v, 10);
        ++untouched;
      }
    }
  }
  // 21 samples, indices firstPixel + 3 to lastPixel - 3 marked, one of them
  // overwritten by the hypothesis.
  EXPECT_EQ(window + hypotheses, 15);
  EXPECT_EQ(hypotheses, 1);
  // The source image is left as it was.
  EXPECT_EQ(image.getPixels()[24 * 64 + 20].value, 10);
}

TEST(EdgeTracker, ValidationMergesCamerasAndCountsValidViews) {
  const EuclideanTransform truth = edgePlateTruth();
  auto blank = std::make_shared<ImageGREY>(EdgeTest::greyImage(640, 480, 90));
  const std::vector<CameraView> views{plateViewOf(plateImage(truth)), plateViewOf(blank)};
  const EdgeTracker tracker;
  struct Case {
    double minQualityPerCam;
    uint64_t minNumberOfValidViews;
    bool valid;
  };
  // The plate camera alone passes, both merged do not (the blank camera
  // halves the quality).
  for (const Case& c : {Case{-1.0, 0, false}, Case{0.0, 0, false}, Case{0.5, 0, true}, Case{0.5, 1, true},
                        Case{0.5, 2, false}, Case{0.5, 5, false}}) {
    PlateModel model(2);
    // The blank camera gets hypotheses too. It has as many correspondences as the plate camera and
    // fails for lack of image support, not for lack of points.
    model.withHypothesesAt(truth);
    TrackingConfiguration configuration = edgePlateConfiguration();
    configuration.minQualityPerCam = c.minQualityPerCam;
    configuration.minNumberOfValidViews = c.minNumberOfValidViews;
    const SimilarityTransform pose(truth, 1.0);
    TrackingResult result = tracker.validate(pose, pose, std::nullopt, views, model.lists, configuration, false);
    EXPECT_EQ(result.pose.isValid(), c.valid) << c.minQualityPerCam << " " << c.minNumberOfValidViews;
    EXPECT_EQ(result.cameraValid, (std::vector<bool>{true, false}));
    const int32_t plateCount = int32_t(model.lists[0].size());
    // With per-camera judging, the failing camera's correspondences stay out of the merged result,
    // even when too few views pass. Otherwise both cameras are counted.
    EXPECT_EQ(result.validation.getNumOfCorresp(), c.minQualityPerCam > 0.0 ? plateCount : 2 * plateCount);
  }
}

TEST(EdgeTracker, ValidationTestsMotionAndConditioning) {
  const EuclideanTransform truth = edgePlateTruth();
  const std::vector<CameraView> views{plateViewOf(plateImage(truth))};
  const SimilarityTransform pose(truth, 1.0);
  const EdgeTracker tracker;
  struct Case {
    SimilarityTransform previous;
    double maxPositionUpdate, maxOrientationUpdate;
    bool valid;
  };
  SimilarityTransform moved = pose;
  moved.setTranslation(pose.getTranslation() + OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.005));
  const SimilarityTransform turned = offset(truth, 0.0, 10.0 * kPlateDegree, 0.0);
  // 5 mm moved (metric 1000 mm per unit) and 10 degrees turned.
  for (const Case& c : {Case{pose, 0.0, 0.0, true}, Case{moved, 4.0, 60.0, false}, Case{moved, 6.0, 60.0, true},
                        Case{turned, 1e9, 5.0, false}, Case{turned, 1e9, 15.0, true}}) {
    PlateModel model;
    model.withHypothesesAt(truth);
    TrackingConfiguration configuration = edgePlateConfiguration();
    configuration.maxPositionUpdate = c.maxPositionUpdate;
    configuration.maxOrientationUpdate = c.maxOrientationUpdate;
    EXPECT_EQ(tracker.validate(c.previous, pose, std::nullopt, views, model.lists, configuration, false).pose.isValid(),
              c.valid)
        << c.maxPositionUpdate << " " << c.maxOrientationUpdate;
  }

  // A normal matrix brings the conditioning test; only a 6 x 6 one counts.
  const Eigen::MatrixXd information = Eigen::MatrixXd::Identity(6, 6) * 100.0;
  struct Conditioning {
    Eigen::MatrixXd matrix;
    double ratioMin;
    bool valid;
    bool computed;
  };
  // The scaled identity passes a minimum ratio of -1 and fails 1e9. The 4 x 4 matrix passes
  // despite 1e9 because it is ignored, which the reset conditioning values confirm.
  for (const Conditioning& c : {Conditioning{information, -1.0, true, true}, Conditioning{information, 1e9, false, true},
                                Conditioning{Eigen::MatrixXd::Identity(4, 4), 1e9, true, false}}) {
    PlateModel model;
    model.withHypothesesAt(truth);
    TrackingConfiguration configuration = edgePlateConfiguration();
    configuration.poseSingularValueRatioMin = c.ratioMin;
    const TrackingResult result = tracker.validate(pose, pose, c.matrix, views, model.lists, configuration, false);
    EXPECT_EQ(result.pose.isValid(), c.valid);
    EXPECT_EQ(result.poseConditioning.values != (std::array<double, 6>{1, 1, 1, 0, 0, 0}), c.computed);
  }
}

TEST(EdgeTracker, WithoutViewsOrCorrespondencesThePoseIsInvalid) {
  const SimilarityTransform pose(edgePlateTruth(), 1.0);
  const EdgeTracker tracker;
  // Both paths have to report an invalid pose instead of throwing, and the camera flags still
  // match the number of views: none for no views, one false entry for one view.
  for (bool useInit : {false, true}) {
    const TrackingResult none = tracker.track(edgePlateConfiguration(), {}, {}, pose, EuclideanTransform::identity(), useInit);
    EXPECT_FALSE(none.pose.isValid());
    EXPECT_TRUE(none.cameraValid.empty());
    // A view without correspondences yields no measurements.
    const TrackingResult empty = tracker.track(edgePlateConfiguration(), {plateViewOf(plateImage(edgePlateTruth()))}, {{}}, pose,
                                               EuclideanTransform::identity(), useInit);
    EXPECT_FALSE(empty.pose.isValid());
    EXPECT_EQ(empty.cameraValid, (std::vector<bool>{false}));
  }
}

TEST(EdgeTracker, ErrorsOfTheSearchOptimiserAndValidatorPassThrough) {
  const EuclideanTransform truth = edgePlateTruth();
  const EdgeTracker tracker;
  {
    // The plate image and the true start give the search enough to find, so the run gets as far as
    // the optimiser, which rejects the constraint type.
    PlateModel model;
    TrackingConfiguration configuration = edgePlateConfiguration();
    configuration.constraintType = 7;
    try {
      tracker.track(configuration, {plateViewOf(plateImage(truth))}, model.lists, SimilarityTransform(truth, 1.0),
                    EuclideanTransform::identity(), false);
      ADD_FAILURE() << "no exception";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Could not optimize with constraint type 7");
    }
  }
  {
    PlateModel model;
    CameraView view = plateViewOf(plateImage(truth));
    // The image stays at 640 x 480 while the intrinsics claim 320 x 240. Calling validate directly
    // makes the validator the source of the error, with no search before it.
    view.intrinsics = IntrinsicData::makeGuessed(Resolution(320, 240));
    const SimilarityTransform pose(truth, 1.0);
    try {
      tracker.validate(pose, pose, std::nullopt, {view}, model.lists, edgePlateConfiguration(), false);
      ADD_FAILURE() << "no exception";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Image and Intrinsic resolutions do not match");
    }
  }
  {
    PlateModel model;
    auto floatImage = std::make_shared<ImageFLOAT>();
    // The float image has the size the intrinsics expect, so its pixel type is the one thing that
    // can be refused. The init stage is off, which makes the search use this slot.
    floatImage->allocate(640, 480);
    CameraView view = plateViewOf(plateImage(truth));
    view.image = floatImage;
    try {
      tracker.track(edgePlateConfiguration(), {view}, model.lists, SimilarityTransform(truth, 1.0),
                    EuclideanTransform::identity(), false);
      ADD_FAILURE() << "no exception";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Unsupported image type");
    }
  }
}
