// The tracking step on the rendered plate of the edge-tracking tests, with a
// creator that answers the plate's edges for any camera: the depth path's
// refusals, the motion-based multi-view pass, the statistics kept while the
// line models stay the same, the initial-pose refinement's line model, the
// verdict on a pose with line models of other rendering settings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREModel.h"
#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVEdgeAndDepthTracker.h"
#include "EdgeTestScene.h"
#include "TestSupport/KRVTestExceptionText.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

constexpr double kDegree = M_PI / 180.0;

EuclideanTransform plateTruth() { return EdgeTest::pose(0.3, -0.25, 0.2, 0.01, -0.005, 0.5); }

CameraView viewOf(std::shared_ptr<ImageGREY> image, const EuclideanTransform& extrinsic = EuclideanTransform::identity()) {
  return {image, image, image, EdgeTest::intrinsics640(), extrinsic};
}
CameraView plateView(const EuclideanTransform& cameraFromObject) {
  return viewOf(std::make_shared<ImageGREY>(EdgeTest::renderPlate(cameraFromObject)));
}

// What the creator was asked.
struct CreatorLog {
  std::vector<Camera> cameras;
  std::vector<int64_t> renderSizes;
  std::vector<double> normalThresholds;
};

// The plate's edges for every camera, ids 0, 1, ...; with `points`, one
// oriented point per corner for the depth path.
class PlateCreator : public CorrespondencyCreator {
 public:
  PlateCreator(std::shared_ptr<CreatorLog> log, bool points = false) : log(std::move(log)), points(points) {}
  std::optional<TrackingCorrespondencies> createCorrespondencies(const SceneView&, const Camera& camera,
                                                                 const Configuration& configuration) override {
    log->cameras.push_back(camera);
    log->renderSizes.push_back(configuration.lineModelRenderSize);
    log->normalThresholds.push_back(configuration.normalThreshold);
    TrackingCorrespondencies model;
    uint32_t id = 0;
    for (LineControlPointCorrespondency& p : EdgeTest::plateEdges()) {
      p.setID(id++);
      model.correspondences.push_back(p);
    }
    if (points) {
      model.orientedPoints = std::make_shared<DataT__OrientedPoint3DContainer>();
      for (double x : {-0.05, 0.05})
        for (double y : {-0.05, 0.05}) model.orientedPoints->points().emplace_back(OrientedPoint3D::Vector3(x, y, 0.0),
                                                                                    OrientedPoint3D::Vector3(0, 0, 1));
    }
    model.camera = camera;
    return model;
  }

 private:
  std::shared_ptr<CreatorLog> log;
  bool points;
};

// The model tracker's defaults with the plate scene's thresholds and line
// models made during the request, without the cache.
TrackingConfiguration plateConfiguration() {
  TrackingConfiguration c;
  c.lineGradientThreshold = 20.0;
  c.minNumOfCorrespondences = 20;
  c.metric = 1000.0f;
  c.creation.synchronous = true;
  c.creation.disableCorrespondencyCaching = true;
  return c;
}

SimilarityTransform perturbed(const EuclideanTransform& truth, double metres, double radians) {
  EuclideanTransform start = truth;
  start.setRotation((EdgeTest::pose(radians, 0.0, 0.0, 0, 0, 0).getRotation() * truth.getRotation()).normalized());
  start.setTranslation(truth.getTranslation() + OXM::Math::VectorF<double, 3>(metres, 0.0, 0.0));
  return SimilarityTransform(start, 1.0);
}

// A creator that makes no line model.
class NoLineModels : public CorrespondencyCreator {
 public:
  std::optional<TrackingCorrespondencies> createCorrespondencies(const SceneView&, const Camera&,
                                                                 const Configuration&) override {
    return std::nullopt;
  }
};

struct Step {
  std::shared_ptr<CreatorLog> log = std::make_shared<CreatorLog>();
  EdgeAndDepthTracker tracker;
  explicit Step(bool points = false) { tracker.setCreator(std::make_unique<PlateCreator>(log, points)); }
};

/// A point image of the plane z = 0.5 in front of the depth camera.
DepthView planeDepthView() {
  auto image = std::make_shared<Image3Dd>();
  image->allocate(64, 48);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) {
    const double u = double(i % 64) + 0.5, v = double(i / 64) + 0.5;
    image->getPixels()[i] = {(u - 32) / 60 * 0.5, (v - 24) / 60 * 0.5, 0.5};
  }
  return {image, IntrinsicData(Resolution(64, 48), 60.0 / 64, 60.0 / 48, 0.5, 0.5, 0.0), EuclideanTransform::identity()};
}

/// A 0.3 m square in the plane through `point` with normal `normal`, both
/// sides wound so that it faces along `normal`.
ModelMap squareScene(const Eigen::Vector3d& point, const Eigen::Vector3d& normal) {
  const Eigen::Vector3d u = normal.unitOrthogonal() * 0.15, v = normal.cross(u).normalized() * 0.15;
  std::vector<float> vertices;
  for (const Eigen::Vector3d corner : std::vector<Eigen::Vector3d>{point - u - v, point + u - v, point + u + v, point - u + v})
    for (int k = 0; k < 3; ++k) vertices.push_back(static_cast<float>(corner[k]));
  auto shape = std::make_shared<ARE::Shape>();
  shape->setVertices(vertices);
  shape->setTriangleIndices({0, 1, 2, 0, 2, 3});
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = shape;
  ModelMap scene;
  scene.addEntry("square").second.model.addChild(mesh);
  return scene;
}

Eigen::Vector3d centreOf(const SimilarityTransform& pose) {
  const auto c = pose.getEuclideanTransform().getInverseTranslation();
  return {c[0], c[1], c[2]};
}

/// The plate at its true pose T, with a square the scene holds edge-on
/// between T's camera centre (with that of a prediction P1 2 mm to one side)
/// and the centre of a prediction P2 2 mm to the other side: P2's line model
/// sees the square's other side.
struct FacingChangeScene {
  EuclideanTransform truth = plateTruth();
  SimilarityTransform p1 = perturbed(truth, 0.002, 0.0), p2 = perturbed(truth, -0.002, 0.0), t{truth, 1.0};
  ModelMap scene = squareScene((centreOf(p2) + centreOf(t)) / 2 + 0.3 * Eigen::Vector3d(0, 0, 1).cross(normal()),
                               normal());
  std::vector<CameraView> views{plateView(truth)};

 private:
  Eigen::Vector3d normal() const { return (centreOf(p2) - centreOf(t)).normalized(); }
};

}  // namespace

TEST(EdgeAndDepthTracker, EdgePathTracksAndReturnsTheUsedCorrespondences) {
  Step step;
  const EuclideanTransform truth = plateTruth();
  const TrackingResult result = step.tracker.track({}, {plateView(truth)}, perturbed(truth, 0.004, 2 * kDegree),
                                                   EuclideanTransform::identity(), false, {}, {}, plateConfiguration());
  ASSERT_TRUE(result.pose.isValid());
  EXPECT_LT(EdgeTest::translationDistance(result.pose.getEuclideanTransform(), truth), 0.001);
  ASSERT_TRUE(result.correspondences);
  ASSERT_EQ(result.correspondences->size(), 1u);
  EXPECT_EQ((*result.correspondences)[0].size(), EdgeTest::plateEdges().size());
  EXPECT_FALSE(result.multiView);
  // The creator was asked for the predicted pose's camera.
  ASSERT_EQ(step.log->cameras.size(), 1u);
  const EuclideanTransform asked = perturbed(truth, 0.004, 2 * kDegree).getEuclideanTransform();
  EXPECT_LT(EdgeTest::translationDistance(step.log->cameras[0].getExtrinsicData(), asked), 1e-12);
  EXPECT_LT(EdgeTest::rotationDistance(step.log->cameras[0].getExtrinsicData(), asked), 1e-7);
}

TEST(EdgeAndDepthTracker, MissingCreatorAndDepthPathRefusals) {
  EdgeAndDepthTracker bare;
  EXPECT_EQ(Testing::messageOf([&] {
              bare.track({}, {plateView(plateTruth())}, SimilarityTransform(plateTruth(), 1.0), {}, false, {}, {},
                         plateConfiguration());
            }),
            "Creator is not defined.");

  TrackingConfiguration depth = plateConfiguration();
  depth.useDepthTracking = true;
  depth.creation.creator.useDepthTracking = true;
  const SimilarityTransform at(EdgeTest::pose(0, 0, 0, 0, 0, 0.5), 1.0);
  struct Case {
    const char* name;
    std::size_t views;
    double scale;
    bool points;
    bool depthImage;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"two cameras", 2, 1.0, true, true, "DepthTracking with multiple cameras is not implemented, yet."},
      {"scale 1.00001", 1, 1.00001, true, true, "DepthTracking combined with scale estimation is not implemented, yet."},
      {"scale 1.0000005", 1, 1.0000005, true, true, "no exception"},
      {"no oriented points", 1, 1.0, false, true, "No depth data available but DepthTracking should be used"},
      {"no depth image", 1, 1.0, true, false, "No depth data available but DepthTracking should be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Step step(c.points);
    SimilarityTransform predicted = at;
    predicted.setScale(c.scale);
    const std::vector<CameraView> views(c.views, plateView(plateTruth()));
    const DepthView depthView = c.depthImage ? planeDepthView() : DepthView{};
    TrackingResult result;
    const std::string error = Testing::messageOf(
        [&] { result = step.tracker.track({}, views, predicted, {}, false, depthView, {}, depth); });
    EXPECT_EQ(error, c.error);
    if (c.error != "no exception") continue;
    // The depth path answers the pose only.
    EXPECT_FALSE(result.correspondences);
    EXPECT_EQ(result.validation.getNumOfCorresp(), 0);
    EXPECT_TRUE(result.cameraValid.empty());
    EXPECT_FALSE(result.debugImages);
    EXPECT_EQ(result.pose.getScale(), 1.0);
    EXPECT_EQ(step.tracker.getStatistics().size(), 0u);
  }
  Step refine;
  EXPECT_EQ(Testing::messageOf([&] { refine.tracker.refineInitPose({}, plateView(plateTruth()), at, {}, depth); }),
            "refineInitPose is not implemented for DepthTracker");
}

TEST(EdgeAndDepthTracker, StatisticsAccumulateOnlyWhileTheLineModelKeysAreEqual) {
  Step step;
  TrackingConfiguration configuration = plateConfiguration();
  configuration.perCorrespondenceStatistics = true;
  configuration.disablePoseEstimation = true;
  const EuclideanTransform truth = plateTruth();
  const std::vector<CameraView> views{plateView(truth)};
  const auto run = [&](const SimilarityTransform& predicted) {
    step.tracker.track({}, views, predicted, {}, false, {}, {}, configuration);
  };
  const auto flags = [&] {
    const CorrespondencyStatistics* s = step.tracker.getStatistics().find(3);
    return s ? s->size() : 0u;
  };
  const SimilarityTransform predicted(truth, 1.0);
  run(predicted);
  EXPECT_EQ(flags(), 1u);
  run(predicted);
  EXPECT_EQ(flags(), 2u);
  // Another camera pose (a tenth of a millimetre): emptied, then counted.
  run(perturbed(truth, 1e-4, 0.0));
  EXPECT_EQ(flags(), 1u);
  // Another focal length empties them too.
  CameraView zoomed = views[0];
  zoomed.intrinsics = IntrinsicData(Resolution(640, 480), 610.0 / 640.0, 1.25, 0.5, 0.5, 0.0);
  step.tracker.track({}, {zoomed}, perturbed(truth, 1e-4, 0.0), {}, false, {}, {}, configuration);
  EXPECT_EQ(flags(), 1u);
  // Without the setting nothing is counted.
  configuration.perCorrespondenceStatistics = false;
  step.tracker.track({}, {zoomed}, perturbed(truth, 1e-4, 0.0), {}, false, {}, {}, configuration);
  EXPECT_EQ(flags(), 1u);
}

TEST(EdgeAndDepthTracker, ACachedLineModelThatSeesTheSameFacesStandsInForANewOne) {
  // The plate is found at its true pose T. After a frame predicted at P1, a
  // frame predicted at P2 needs a line model at P2, and its pass from T one
  // that sees what T sees: a cached one near enough, if there is one, is
  // not rendered again.
  const FacingChangeScene f;
  const EuclideanTransform truth = f.truth;
  const SimilarityTransform &p1 = f.p1, &p2 = f.p2, &t = f.t;
  struct Case {
    double positionTolerance;  // metres
    std::vector<SimilarityTransform> made;  // the cameras of the line models made, in order
  } cases[] = {
      // P1's line model is a quarter of the tolerance from T: it serves T's
      // passes; P2 gets its own.
      {0.008, {p1, p2}},
      // 0.83 of it: T gets its own, made in standby after the first frame
      // (T is more than half the tolerance from P1), which then serves the
      // passes.
      {0.0024, {p1, t, p2}},
  };
  for (const Case& c : cases) {
    Step step;
    TrackingConfiguration configuration = plateConfiguration();
    configuration.creation.disableCorrespondencyCaching = false;
    configuration.creation.cache.positionTolerance = c.positionTolerance;
    for (const SimilarityTransform& predicted : {p1, p2, p2}) {
      const TrackingResult result = step.tracker.track(f.scene, f.views, predicted, EuclideanTransform::identity(),
                                                       false, {}, {}, configuration);
      ASSERT_TRUE(result.pose.isValid());
      EXPECT_LT(EdgeTest::translationDistance(result.pose.getEuclideanTransform(), truth), 5e-4);
    }
    ASSERT_EQ(step.log->cameras.size(), c.made.size()) << "tolerance " << c.positionTolerance;
    for (std::size_t i = 0; i < c.made.size(); ++i)
      EXPECT_LT(EdgeTest::translationDistance(step.log->cameras[i].getExtrinsicData(), c.made[i].getEuclideanTransform()),
                5e-4)
          << "tolerance " << c.positionTolerance << ", line model " << i;
  }
}

TEST(EdgeAndDepthTracker, APoseNotWorthRenderingForKeepsTheLineModelsItHas) {
  // After a frame predicted at P1, a frame predicted at P2 needs a line
  // model that sees the square's other side, before tracking (at P2) and
  // after it (at T, where P1's serves). The caller's check is asked only
  // where a line model would be rendered; a refused pose gets none, and the
  // frame tracks with the one it has.
  const FacingChangeScene f;
  for (const bool worth : {true, false}) {
    SCOPED_TRACE(worth ? "worth rendering" : "not worth rendering");
    Step step;
    TrackingConfiguration configuration = plateConfiguration();
    configuration.creation.disableCorrespondencyCaching = false;
    configuration.creation.cache.positionTolerance = 0.008;
    std::vector<SimilarityTransform> asked;
    const EdgeAndDepthTracker::PoseCheck check = [&](const SimilarityTransform& pose) {
      asked.push_back(pose);
      return worth;
    };
    for (const SimilarityTransform& predicted : {f.p1, f.p2}) {
      const TrackingResult result = step.tracker.track(f.scene, f.views, predicted, EuclideanTransform::identity(),
                                                       false, {}, {}, configuration, check);
      ASSERT_TRUE(result.pose.isValid());
      EXPECT_LT(EdgeTest::translationDistance(result.pose.getEuclideanTransform(), f.truth), 5e-4);
    }
    // P1's line model is made by the cache miss of the first frame, without
    // asking; P2's facing change asks once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_LT(EdgeTest::translationDistance(asked[0].getEuclideanTransform(), f.p2.getEuclideanTransform()), 1e-9);
    ASSERT_EQ(step.log->cameras.size(), worth ? 2u : 1u);
    EXPECT_LT(EdgeTest::translationDistance(step.log->cameras[0].getExtrinsicData(), f.p1.getEuclideanTransform()), 5e-4);
  }
}

TEST(EdgeAndDepthTracker, MultiViewPassRunsOnlyAfterASuccessfulFirstPassWithAWorldPose) {
  const EuclideanTransform truth = plateTruth();
  TrackingConfiguration configuration = plateConfiguration();
  configuration.motionBasedMultiview = MotionBasedMultiviewParameters{};
  const EuclideanTransform world = EuclideanTransform::identity();
  const SimilarityTransform start = perturbed(truth, 0.003, 1 * kDegree);
  auto blank = std::make_shared<ImageGREY>(EdgeTest::greyImage(640, 480, 90));

  {  // No valid world pose: the history is neither asked nor fed.
    Step step;
    const TrackingResult r =
        step.tracker.track({}, {plateView(truth)}, start, {}, false, {}, EuclideanTransform(), configuration);
    EXPECT_TRUE(r.pose.isValid());
    EXPECT_EQ(step.tracker.getMultiViewHistory().getViews().size(), 0u);
  }
  {  // A failing first pass: the same, and two views per frame raise nothing.
    Step step;
    const TrackingResult r = step.tracker.track({}, {viewOf(blank), viewOf(blank)}, start, {}, false, {}, world,
                                                configuration);
    EXPECT_FALSE(r.pose.isValid());
    EXPECT_EQ(step.tracker.getMultiViewHistory().getViews().size(), 0u);
  }
  {  // Two views per frame after a successful first pass: refused, with the
     // first pass's line models already made.
    Step step;
    const EuclideanTransform side = EdgeTest::pose(0.0, -0.08, 0.0, 0.04, 0.0, 0.0);
    const std::vector<CameraView> two{plateView(truth), viewOf(std::make_shared<ImageGREY>(EdgeTest::renderPlate(side * truth)), side)};
    EXPECT_EQ(Testing::messageOf([&] { step.tracker.track({}, two, start, {}, false, {}, world, configuration); }),
              "Motion based multiview with multiple views per frame is not supported.");
    EXPECT_EQ(step.log->cameras.size(), 2u);
  }
  {  // Depth tracking after a successful first pass: refused.
    Step step(true);
    TrackingConfiguration depth = configuration;
    depth.useDepthTracking = true;
    depth.creation.creator.useDepthTracking = true;
    const SimilarityTransform facing(EdgeTest::pose(0, 0, 0, 0, 0, 0.5), 1.0);
    const DepthView depthView = planeDepthView();
    EXPECT_TRUE(step.tracker.trackViews({}, {plateView(truth)}, facing, {}, false, depthView, depth).pose.isValid());
    EXPECT_EQ(Testing::messageOf([&] {
                step.tracker.track({}, {plateView(truth)}, facing, {}, false, depthView, world, depth);
              }),
              "Motion based multiview with depth tracking is not supported.");
    EXPECT_EQ(step.tracker.getMultiViewHistory().getViews().size(), 0u);
  }
}

TEST(EdgeAndDepthTracker, MultiViewPassAddsEarlierViewsRelativeToTheCurrentCamera) {
  const EuclideanTransform truth = plateTruth();
  TrackingConfiguration configuration = plateConfiguration();
  MotionBasedMultiviewParameters parameters;
  parameters.viewCount = 3;
  parameters.maxHistorySize = 3;
  configuration.motionBasedMultiview = parameters;
  // More valid views than any set holds: reduced to the set's size.
  configuration.minNumberOfValidViews = 5;
  const EuclideanTransform world = EuclideanTransform::identity();
  Step step;

  // Frame 1: the set holds the current view only; the first pass returns.
  const TrackingResult first = step.tracker.track({}, {plateView(truth)}, perturbed(truth, 0.003, 1 * kDegree), {},
                                                  false, {}, world, configuration);
  ASSERT_TRUE(first.pose.isValid());
  EXPECT_FALSE(first.multiView);
  EXPECT_EQ(step.tracker.getMultiViewHistory().getViews().size(), 1u);

  // Frames 2 and 3: the camera has moved about the static plate.
  const EuclideanTransform moved = EdgeTest::pose(0.0, 0.06, 0.0, -0.03, 0.0, 0.0) * truth;
  const TrackingResult second = step.tracker.track({}, {plateView(moved)}, perturbed(moved, 0.002, 1 * kDegree), {},
                                                   false, {}, world, configuration);
  ASSERT_TRUE(second.pose.isValid());
  EXPECT_TRUE(second.multiView);
  ASSERT_TRUE(second.correspondences);
  EXPECT_EQ(second.correspondences->size(), 1u);
  EXPECT_EQ(second.cameraValid.size(), 2u);
  EXPECT_LT(EdgeTest::translationDistance(second.pose.getEuclideanTransform(), moved), 0.001);
  EXPECT_LT(EdgeTest::rotationDistance(second.pose.getEuclideanTransform(), moved), 0.3 * kDegree);
  // The second pass asked for the stored view's camera at its own pose
  // (the current camera first): its camera-from-object pose is the first
  // frame's.
  ASSERT_GE(step.log->cameras.size(), 4u);
  const auto& storedCamera = step.log->cameras.back();
  EXPECT_LT(EdgeTest::translationDistance(storedCamera.getExtrinsicData(), truth), 0.001);
  EXPECT_EQ(step.tracker.getMultiViewHistory().getFailureCount(), 0u);

  // Frame 3 from the other side: three views, all of which must validate
  // (five asked for, reduced to three).
  const EuclideanTransform other = EdgeTest::pose(0.0, -0.06, 0.0, 0.03, 0.0, 0.0) * truth;
  const TrackingResult third = step.tracker.track({}, {plateView(other)}, perturbed(other, 0.002, 1 * kDegree), {},
                                                  false, {}, world, configuration);
  ASSERT_TRUE(third.pose.isValid());
  EXPECT_TRUE(third.multiView);
  ASSERT_EQ(third.cameraValid.size(), 3u);
  for (bool valid : third.cameraValid) EXPECT_TRUE(valid);
  EXPECT_LT(EdgeTest::translationDistance(third.pose.getEuclideanTransform(), other), 0.001);

  step.tracker.resetMultiViewHistory();
  EXPECT_EQ(step.tracker.getMultiViewHistory().getViews().size(), 0u);
}

TEST(EdgeAndDepthTracker, RefineInitPoseUsesItsOwnUncachedLineModel) {
  const EuclideanTransform truth = plateTruth();
  TrackingConfiguration configuration = plateConfiguration();
  // An asynchronous tracking configuration with caching on.
  configuration.creation.synchronous = false;
  configuration.creation.disableCorrespondencyCaching = false;
  Step step;
  const SimilarityTransform refined = step.tracker.refineInitPose({}, plateView(truth), perturbed(truth, 0.006, 3 * kDegree),
                                                                  EuclideanTransform::identity(), configuration);
  EXPECT_TRUE(refined.isValid());
  EXPECT_LT(EdgeTest::translationDistance(refined.getEuclideanTransform(), truth), 0.002);
  EXPECT_LT(EdgeTest::rotationDistance(refined.getEuclideanTransform(), truth), 1.0 * kDegree);
  ASSERT_EQ(step.log->renderSizes.size(), 1u);
  EXPECT_EQ(step.log->renderSizes[0], 512);
  EXPECT_EQ(step.tracker.getCacheSize(), 0);
  EXPECT_EQ(step.tracker.getStatistics().size(), 0u);
}

namespace {

/// An asynchronous tracking configuration with caching on, whose line models
/// hold the creases.
TrackingConfiguration creasesConfiguration() {
  TrackingConfiguration configuration = plateConfiguration();
  configuration.creation.synchronous = false;
  configuration.creation.disableCorrespondencyCaching = false;
  configuration.creation.creator.normalThreshold = 1.0;
  return configuration;
}

}  // namespace

// A start is confirmed against line models of other rendering settings than
// the tracking's (the creases besides the outline): they are made for the
// pose with those settings, never enter the tracking cache, and the pose is
// judged as it stands, by the initialisation's bar.
TEST(EdgeAndDepthTracker, FreshLineModelValidationJudgesThePoseAsItStandsWithoutTheCache) {
  const EuclideanTransform truth = plateTruth();
  const TrackingConfiguration configuration = creasesConfiguration();
  struct Case {
    const char* name;
    SimilarityTransform pose;
    bool valid;
  };
  const Case cases[] = {{"the true pose", SimilarityTransform(truth, 1.0), true},
                        {"6 mm and 3 degrees off", perturbed(truth, 0.006, 3 * kDegree), false}};
  for (const Case& c : cases) {
    Step step;
    const TrackingResult result =
        step.tracker.validateWithFreshLineModels({}, {plateView(truth)}, c.pose, configuration);
    EXPECT_EQ(result.pose.isValid(), c.valid) << c.name << ": quality " << result.validation.getQuality();
    EXPECT_LT(EdgeTest::translationDistance(result.pose.getEuclideanTransform(), c.pose.getEuclideanTransform()),
              1e-12)
        << c.name << ": the pose is not moved";
    ASSERT_EQ(step.log->normalThresholds.size(), 1u) << c.name;
    EXPECT_EQ(step.log->normalThresholds[0], 1.0) << c.name;
    EXPECT_EQ(step.tracker.getCacheSize(), 0) << c.name;
    EXPECT_EQ(step.tracker.getStatistics().size(), 0u) << c.name;
  }
  // A creator that makes no line model: no verdict, no exception.
  EdgeAndDepthTracker empty;
  empty.setCreator(std::make_unique<NoLineModels>());
  EXPECT_FALSE(
      empty.validateWithFreshLineModels({}, {plateView(truth)}, SimilarityTransform(truth, 1.0), configuration).pose.isValid());
  TrackingConfiguration depth = configuration;
  depth.useDepthTracking = true;
  Step step;
  EXPECT_THROW(step.tracker.validateWithFreshLineModels({}, {plateView(truth)}, SimilarityTransform(truth, 1.0), depth),
               InternalError);
}

// The same fresh line models, tracked from instead: a pose off the plate is
// pulled onto its edges (how far tells whether those edges hold the pose),
// the right pose stays, and neither touches the tracking cache.
TEST(EdgeAndDepthTracker, FreshLineModelTrackingPullsThePoseOntoTheirEdges) {
  const EuclideanTransform truth = plateTruth();
  const TrackingConfiguration configuration = creasesConfiguration();
  struct Case {
    const char* name;
    SimilarityTransform pose;
  };
  const Case cases[] = {{"the true pose", SimilarityTransform(truth, 1.0)},
                        {"4 mm and 2 degrees off", perturbed(truth, 0.004, 2 * kDegree)}};
  for (const Case& c : cases) {
    Step step;
    const TrackingResult result = step.tracker.trackWithFreshLineModels({}, {plateView(truth)}, c.pose, configuration);
    ASSERT_TRUE(result.pose.isValid()) << c.name << ": quality " << result.validation.getQuality();
    EXPECT_LT(EdgeTest::translationDistance(result.pose.getEuclideanTransform(), truth), 0.001) << c.name;
    EXPECT_LT(EdgeTest::rotationDistance(result.pose.getEuclideanTransform(), truth), 0.2 * kDegree) << c.name;
    ASSERT_EQ(step.log->normalThresholds.size(), 1u) << c.name;
    EXPECT_EQ(step.log->normalThresholds[0], 1.0) << c.name;
    EXPECT_EQ(step.tracker.getCacheSize(), 0) << c.name;
  }
  TrackingConfiguration depth = configuration;
  depth.useDepthTracking = true;
  Step step;
  EXPECT_THROW(step.tracker.trackWithFreshLineModels({}, {plateView(truth)}, SimilarityTransform(truth, 1.0), depth),
               InternalError);
}

// Several starts against one rendering at a pose: each is tracked on its own
// (one start's hypotheses do not carry into the next), in order, and a start
// too far off for the edges is refused without touching the others.
TEST(EdgeAndDepthTracker, FreshLineModelsTrackEachStartOnItsOwn) {
  const EuclideanTransform truth = plateTruth();
  const TrackingConfiguration configuration = creasesConfiguration();
  const std::vector<SimilarityTransform> starts = {perturbed(truth, 0.004, 2 * kDegree),
                                                   SimilarityTransform(truth, 1.0),
                                                   perturbed(truth, 0.08, 40 * kDegree),
                                                   perturbed(truth, -0.004, -2 * kDegree)};
  Step step;
  const std::vector<TrackingResult> results = step.tracker.trackEachWithFreshLineModels(
      {}, {plateView(truth)}, SimilarityTransform(truth, 1.0), starts, configuration);
  ASSERT_EQ(results.size(), starts.size());
  for (std::size_t i : {0u, 1u, 3u}) {
    ASSERT_TRUE(results[i].pose.isValid()) << "start " << i << ": quality " << results[i].validation.getQuality();
    EXPECT_LT(EdgeTest::translationDistance(results[i].pose.getEuclideanTransform(), truth), 0.001) << "start " << i;
    EXPECT_LT(EdgeTest::rotationDistance(results[i].pose.getEuclideanTransform(), truth), 0.2 * kDegree)
        << "start " << i;
  }
  EXPECT_FALSE(results[2].pose.isValid() &&
               EdgeTest::rotationDistance(results[2].pose.getEuclideanTransform(), truth) < 2 * kDegree)
      << "a start 40 degrees off is not pulled onto the plate";
  // One rendering, at the pose, uncached.
  ASSERT_EQ(step.log->cameras.size(), 1u);
  EXPECT_EQ(step.log->normalThresholds[0], 1.0);
  EXPECT_EQ(step.tracker.getCacheSize(), 0);

  EdgeAndDepthTracker empty;
  empty.setCreator(std::make_unique<NoLineModels>());
  const std::vector<TrackingResult> none =
      empty.trackEachWithFreshLineModels({}, {plateView(truth)}, SimilarityTransform(truth, 1.0), starts, configuration);
  ASSERT_EQ(none.size(), starts.size());
  for (const TrackingResult& result : none) EXPECT_FALSE(result.pose.isValid());
}
