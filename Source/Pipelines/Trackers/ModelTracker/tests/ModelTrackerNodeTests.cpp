// The model tracker node without tracking: its input ports and what they
// write into the camera record, the SLAM pose in model units, the image,
// pose and world outputs, the head-mounted variant's world pose, and the
// anchor's published pose and refusals before it was loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVCalibratedImage.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "ModelTracker/KRVHoloLensModelTracker_v1.h"
#include "ModelTracker/KRVModelTracker_v1.h"
#include "ModelTracker/KRVTrackingAnchor.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;
using Quaternion = OXM::Math::QuaternionT<double>;

// Drives the tracker nodes through their named ports and compares what arrives in the camera
// record, the anchor's configuration and the published outputs. Since no frame is tracked, tests
// that need a tracked pose write it straight into the anchor's result and then read the getters,
// which derive their values from that result and the stored SLAM pose. A node has to be loaded
// first, because its metric sets the factor for incoming SLAM poses. The last two tests use the
// anchor without a node around it.
Json::Value parameters(const std::string& metric) {
  Json::Value description;
  description["parameters"] = Json::Value(Json::objectValue);
  description["parameters"]["metric"] = metric;
  return description;
}

/// Opens the node's members to the tests.
template <class Node>
struct OpenNode : Node {
  using Node::Node;
  using Node::anchor;
  using Node::pipelineData;
};

using OpenTracker = OpenNode<ModelTracker_v1>;
using OpenHoloLens = OpenNode<HoloLensModelTracker_v1>;

// Each call creates a separate cache and node, so no state passes from one test to the next. The
// node is not loaded yet.
std::unique_ptr<OpenTracker> makeTracker() { return std::make_unique<OpenTracker>(std::make_shared<ModelCache>()); }

// The quaternion's order is w, x, y, z, so this is the identity rotation and the translation alone
// decides the expected results.
std::shared_ptr<ExtrinsicData> pose(const Vector3& t, bool valid = true) {
  auto extrinsic = std::make_shared<ExtrinsicData>(t, Quaternion(1.0, 0.0, 0.0, 0.0));
  extrinsic->setValid(valid);
  return extrinsic;
}

/// Rotated by 90 degrees about z, translation (2, 4, 6), scale 2, valid.
SimilarityTransform scaledPose() {
  // w and z are the cosine and sine of half the angle: sqrt(0.5) is that of 45 degrees, hence 90
  // degrees about z. Removing the scale divides the translation, so the tests expect (2, 4, 6) / 2
  // = (1, 2, 3).
  return SimilarityTransform(Quaternion(std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)), Vector3(2.0, 4.0, 6.0), 2.0, true);
}

// Compares with a tolerance because the poses pass through rotations and divisions, and names the
// component that differs.
void expectTranslation(const Vector3& actual, const Vector3& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "component " << i;
}

TEST(ModelTrackerNode, EveryInputPortAcceptsAnEmptyObjectAndRefusesAnotherType) {
  auto tracker = makeTracker();
  tracker->load(parameters("mm"));
  // A copy, not a reference, so that it still holds the old values when the refusals below are
  // compared with it.
  const IntrinsicData intrinsicBefore = tracker->pipelineData.cameras[0].intrinsic;
  const std::vector<std::string> inputs = {"intrinsicDisplay", "initPose",     "intrinsic",     "image",
                                           "imageDisplay",     "slamExtrinsic", "extrinsicSlam", "calibratedDepthImage"};
  for (const std::string& port : inputs) {
    SCOPED_TRACE(port);
    EXPECT_TRUE(tracker->callSetter(port, nullptr));
  }
  // An empty object counts as accepted input but sets nothing: there is still no initial pose, and
  // the SLAM pose is the valid identity.
  EXPECT_FALSE(tracker->anchor.config.initPose.has_value());
  EXPECT_TRUE(tracker->pipelineData.cameraFromWorld.isValid());
  expectTranslation(tracker->pipelineData.cameraFromWorld.getTranslation(), Vector3(0.0, 0.0, 0.0));

  struct Refusal {
    std::string port;
    std::shared_ptr<DataBase> value;
  };
  const std::vector<Refusal> refusals = {
      {"intrinsic", std::make_shared<ImageRGB>()},
      {"intrinsicDisplay", std::make_shared<ExtrinsicData>()},
      {"initPose", std::make_shared<IntrinsicDataPerspective>()},
      {"image", std::make_shared<ExtrinsicData>()},
      {"extrinsicSlam", std::make_shared<ImageGREY>()},
      {"calibratedDepthImage", std::make_shared<ImageZBuffer>()},
  };
  // Each port gets an object of a type it does not take. The setter has to report this by its
  // return value.
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.port);
    EXPECT_FALSE(tracker->callSetter(refusal.port, refusal.value));
  }
  EXPECT_EQ(tracker->pipelineData.cameras[0].intrinsic.getResolution().getWidth(),
            intrinsicBefore.getResolution().getWidth());
  EXPECT_FALSE(tracker->anchor.config.initPose.has_value());
}

TEST(ModelTrackerNode, SlamPosesAreStoredInModelUnitsThroughEitherPort) {
  struct Case {
    std::string port;
    std::string metric;
    double expectedX;
  };
  for (const Case& c : {Case{"extrinsicSlam", "mm", 1000.0}, Case{"slamExtrinsic", "mm", 1000.0},
                        Case{"extrinsicSlam", "m", 1.0}, Case{"slamExtrinsic", "m", 1.0}}) {
    SCOPED_TRACE(c.port + " " + c.metric);
    auto tracker = makeTracker();
    tracker->load(parameters(c.metric));
    // An invalid SLAM pose is accepted and stored together with its flag, unlike an invalid
    // initial pose, which is dropped.
    ASSERT_TRUE(tracker->callSetter(c.port, pose(Vector3(1.0, 0.0, 0.0), false)));
    const EuclideanTransform& stored = tracker->pipelineData.cameraFromWorld;
    expectTranslation(stored.getTranslation(), Vector3(c.expectedX, 0.0, 0.0));
    EXPECT_FALSE(stored.isValid());
    auto worldFromCamera = std::dynamic_pointer_cast<ExtrinsicData>(tracker->callGetter("worldFromCameraTransform"));
    ASSERT_NE(worldFromCamera, nullptr);
    // The output is the inverse of the stored pose. With the identity rotation that is the negated
    // translation: 1 m becomes 1000 in "mm" and is published as -1000. The validity flag passes
    // through the inversion.
    expectTranslation(worldFromCamera->getT(), Vector3(-c.expectedX, 0.0, 0.0));
    EXPECT_FALSE(worldFromCamera->isValid());
  }
}

TEST(ModelTrackerNode, WorldOutputsBeforeAnySlamPose) {
  auto tracker = makeTracker();
  tracker->load(parameters("mm"));
  auto worldFromCamera = std::dynamic_pointer_cast<ExtrinsicData>(tracker->callGetter("worldFromCameraTransform"));
  ASSERT_NE(worldFromCamera, nullptr);
  EXPECT_TRUE(worldFromCamera->isValid());
  expectTranslation(worldFromCamera->getT(), Vector3(0.0, 0.0, 0.0));
  EXPECT_NEAR(worldFromCamera->getR().w, 1.0, 1e-12);

  // Without world-scale estimation the object's world pose has scale 1.
  tracker->anchor.result.pose = scaledPose();
  auto world = std::dynamic_pointer_cast<SimilarityTransformDatabaseWrapper>(
      tracker->callGetter("WorldFromTrackedObjectTransform"));
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->getScale(), 1.0);
  EXPECT_TRUE(world->getValid());
  // The world is still the identity, so the object's pose comes out unchanged except for its
  // scale: (2, 4, 6) / 2 = (1, 2, 3).
  expectTranslation(world->getT(), Vector3(1.0, 2.0, 3.0));
}

TEST(ModelTrackerNode, PosesArePublishedWithoutTheirScale) {
  auto tracker = makeTracker();
  tracker->load(parameters("mm"));
  // Right after loading: the identity, not valid.
  auto loaded = std::dynamic_pointer_cast<ExtrinsicData>(tracker->callGetter("extrinsic"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->isValid());
  expectTranslation(loaded->getT(), Vector3(0.0, 0.0, 0.0));

  tracker->anchor.result.pose = scaledPose();
  auto extrinsic = std::dynamic_pointer_cast<ExtrinsicData>(tracker->callGetter("extrinsic"));
  ASSERT_NE(extrinsic, nullptr);
  expectTranslation(extrinsic->getT(), Vector3(1.0, 2.0, 3.0));
  // Taking out the scale must leave the rotation alone; z stays the sine of 45 degrees.
  EXPECT_NEAR(extrinsic->getR().z, std::sqrt(0.5), 1e-12);
  EXPECT_TRUE(extrinsic->isValid());
  // Each read builds a new object.
  EXPECT_NE(tracker->callGetter("extrinsic"), tracker->callGetter("extrinsic"));
}

TEST(ModelTrackerNode, HoloLensPublishesTheObjectPoseInTheSlamWorld) {
  // This variant is built without a cache argument, so makeTracker() cannot be used for it.
  OpenHoloLens tracker;
  tracker.load(parameters("mm"));
  tracker.anchor.result.pose = scaledPose();
  // Before any SLAM pose the world is the camera: the plain pose without scale.
  auto plain = std::dynamic_pointer_cast<ExtrinsicData>(tracker.callGetter("extrinsic"));
  ASSERT_NE(plain, nullptr);
  expectTranslation(plain->getT(), Vector3(1.0, 2.0, 3.0));
  EXPECT_TRUE(plain->isValid());

  // A SLAM pose 0.01 m (10 mm) along x, not valid: world from object is
  // (-10, 0, 0) + (2, 4, 6) before the division by the scale 2, and stays
  // valid with the tracked pose.
  ASSERT_TRUE(tracker.callSetter("extrinsicSlam", pose(Vector3(0.01, 0.0, 0.0), false)));
  auto world = std::dynamic_pointer_cast<ExtrinsicData>(tracker.callGetter("extrinsic"));
  ASSERT_NE(world, nullptr);
  // The order of the steps shows in x: (-10 + 2) / 2 = -4, whereas dividing the object's
  // translation first would give -10 + 1 = -9.
  expectTranslation(world->getT(), Vector3(-4.0, 2.0, 3.0));
  EXPECT_TRUE(world->isValid());

  // The SLAM pose has been invalid since it was set, so this change shows that the output's
  // validity follows the tracked pose alone.
  tracker.anchor.result.pose.setValid(false);
  EXPECT_FALSE(std::dynamic_pointer_cast<ExtrinsicData>(tracker.callGetter("extrinsic"))->isValid());
}

TEST(ModelTrackerNode, ImageOutputChoosesDisplayOverlayOrTrackingImage) {
  auto tracker = makeTracker();
  tracker->load(parameters("mm"));
  PipelineData::CameraInput& camera = tracker->pipelineData.cameras[0];
  // Keeps the pointer from before any input, so the comparisons below test for the same object and
  // not just for equal contents.
  const std::shared_ptr<ImageRGBA> display = camera.displayImage;

  // Before any display input and without a drawn line model: the record's
  // own empty display image.
  EXPECT_EQ(tracker->callGetter("image"), display);
  EXPECT_EQ(display->getWidth(), 0u);

  // A grey display input is converted into that same object.
  auto grey = std::make_shared<ImageGREY>();
  grey->allocate(4, 2);
  ASSERT_TRUE(tracker->callSetter("imageDisplay", grey));
  EXPECT_EQ(tracker->callGetter("image"), display);
  EXPECT_EQ(display->getWidth(), 4u);
  EXPECT_EQ(display->getHeight(), 2u);

  // A drawn line model goes over a copy; the display image stays as it was.
  auto lineModel = std::make_shared<ImageRGBA>();
  lineModel->allocate(4, 2);
  for (std::size_t i = 0; i < lineModel->getPixelCount(); ++i) lineModel->getPixels()[i] = PixelRGBA{255, 0, 0, 255};
  // The list is indexed by camera; one entry serves the single camera of this node.
  tracker->anchor.result.lineModelImages.assign(1, lineModel);
  auto combined = std::dynamic_pointer_cast<ImageRGBA>(tracker->callGetter("image"));
  ASSERT_NE(combined, nullptr);
  EXPECT_NE(combined, display);
  EXPECT_EQ(combined->getPixels()[0].r, 255);
  // Drawing into the display image itself would leave the red line model in it, and later reads
  // would start from an image already drawn over.
  EXPECT_EQ(display->getPixels()[0].r, 0);

  // Without a display image object: the tracking image by useColor.
  camera.displayImage.reset();
  EXPECT_EQ(tracker->callGetter("image"), std::static_pointer_cast<Image>(camera.greyImage));
  // The choice is made on each read, so changing the flag takes effect without loading again.
  tracker->anchor.config.useColor = true;
  EXPECT_EQ(tracker->callGetter("image"), std::static_pointer_cast<Image>(camera.colorImage));
}

TEST(ModelTrackerNode, CameraInputsReachTheRecord) {
  auto tracker = makeTracker();
  tracker->load(parameters("mm"));
  // A reference into the node's record, so every setter call below shows up in it directly.
  PipelineData::CameraInput& camera = tracker->pipelineData.cameras[0];
  // The one camera is its frames' reference camera.
  EXPECT_TRUE(camera.cameraPose.isValid());

  auto intrinsic = std::make_shared<IntrinsicDataPerspective>(320, 240, 1.1, 1.2, 0.5, 0.5, 0.0);
  ASSERT_TRUE(tracker->callSetter("intrinsic", intrinsic));
  EXPECT_EQ(camera.intrinsic.getResolution().getWidth(), 320u);
  auto display = std::make_shared<IntrinsicDataPerspective>(1280, 960, 1.1, 1.2, 0.5, 0.5, 0.0);
  ASSERT_TRUE(tracker->callSetter("intrinsicDisplay", display));
  EXPECT_EQ(camera.displayIntrinsic.getResolution().getWidth(), 1280u);
  // The getter named "intrinsic" returns the display calibration, 1280 wide, and not the 320 wide
  // one that was set through the port of the same name.
  auto published = std::dynamic_pointer_cast<IntrinsicDataPerspective>(tracker->callGetter("intrinsic"));
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(published->getIntrinsicData().getResolution().getWidth(), 1280u);

  // An invalid initial pose is ignored, a valid one configured.
  ASSERT_TRUE(tracker->callSetter("initPose", pose(Vector3(0.0, 0.0, 500.0), false)));
  // The setter returned true, so acceptance of the object does not mean that the pose was taken
  // over.
  EXPECT_FALSE(tracker->anchor.config.initPose.has_value());
  ASSERT_TRUE(tracker->callSetter("initPose", pose(Vector3(0.0, 0.0, 500.0))));
  ASSERT_TRUE(tracker->anchor.config.initPose.has_value());
  // Unlike a SLAM pose, the initial pose is already in model units: 500 stays 500 although the
  // metric is "mm".
  EXPECT_EQ(tracker->anchor.config.initPose->getTranslation()[2], 500.0);

  // A calibrated image without depth leaves the depth data; a depth image is copied.
  auto calibrated = std::make_shared<CalibratedImage>();
  auto notDepth = std::make_shared<ImageGREY>();
  notDepth->allocate(8, 8);
  calibrated->setImage(notDepth);
  ASSERT_TRUE(tracker->callSetter("calibratedDepthImage", calibrated));
  // The wrapper has the right type, so the call succeeds, but a grey image inside it must not be
  // taken for depth.
  EXPECT_EQ(camera.depthImage.getWidth(), 0u);
  auto depth = std::make_shared<ImageZBuffer>();
  depth->allocate(6, 4);
  calibrated->setImage(depth);
  // The depth image's own calibration and its transform from the device travel with it and are
  // stored beside it; the translation of 7 is not scaled by the metric.
  calibrated->setIntrinsic(intrinsic->getIntrinsicData());
  calibrated->setImageFromDeviceTransform(*pose(Vector3(0.0, 0.0, 7.0)));
  ASSERT_TRUE(tracker->callSetter("calibratedDepthImage", calibrated));
  EXPECT_EQ(camera.depthImage.getWidth(), 6u);
  EXPECT_EQ(camera.depthIntrinsic.getResolution().getWidth(), 320u);
  EXPECT_EQ(camera.depthImageFromDevice.getTranslation()[2], 7.0);
  // Resizing the source after the call would change the record too if the two shared their pixels.
  depth->allocate(2, 2);
  EXPECT_EQ(camera.depthImage.getWidth(), 6u) << "the record holds a copy";

  tracker->setDeviceOrientation(2);
  EXPECT_EQ(tracker->anchor.config.deviceOrientation, 2);
}

TEST(ModelTrackerNode, LoadRefusesParametersThatAreNoObject) {
  auto tracker = makeTracker();
  Json::Value description;
  description["parameters"] = Json::Value(Json::arrayValue);
  EXPECT_EQ(Testing::messageOf([&] { tracker->load(description); }),
            "Parameter \"parameters\" must have type: Object");
  // A description without the key "parameters" is refused with the same kind of exception as one
  // with the wrong type.
  EXPECT_THROW(tracker->load(Json::Value(Json::objectValue)), ParameterWrongType<Json::Value>);
  // The refusal comes before the anchor is loaded, so a failed load leaves no half-loaded tracker
  // behind.
  EXPECT_FALSE(tracker->anchor.isLoaded());
}

TEST(ModelTrackerNode, WorldPoseWithScaleEstimationIsThePipelinesEstimate) {
  auto tracker = makeTracker();
  Json::Value description = parameters("mm");
  description["parameters"]["extendibleTracking"] = true;
  description["parameters"]["simulateExternalSLAM"] = true;
  description["parameters"]["estimateWorldScale"] = true;
  tracker->load(description);
  // Checked first, because without the estimation the output would be the pose with scale 1 and
  // the comparison below would test the wrong branch.
  ASSERT_TRUE(SLAMConfiguration::isWorldScaleEstimationEnabled(tracker->anchor.config.slam));
  tracker->anchor.result.pose = scaledPose();
  auto world = std::dynamic_pointer_cast<SimilarityTransformDatabaseWrapper>(
      tracker->callGetter("WorldFromTrackedObjectTransform"));
  ASSERT_NE(world, nullptr);
  // The expected values are read from the pipeline and not from scaledPose(), which here
  // contributes its validity alone.
  const SimilarityTransform estimate = tracker->anchor.getPipeline().getWorldScaleTransform();
  expectTranslation(world->getT(), estimate.getTranslation());
  EXPECT_EQ(world->getScale(), estimate.getScale());
  EXPECT_TRUE(world->getValid());
  tracker->anchor.result.pose.setValid(false);
  EXPECT_FALSE(std::dynamic_pointer_cast<SimilarityTransformDatabaseWrapper>(
                   tracker->callGetter("WorldFromTrackedObjectTransform"))
                   ->getValid());
}

TEST(ModelTrackerNode, CommandsAttributesAndInitDataReachTheAnchor) {
  auto tracker = makeTracker();
  tracker->load(parameters("mm"));
  // A command every node knows falls through to the generic handler.
  JsonCommandDescription command;
  command.name = "setEnabled";
  command.param = false;
  // A null answer means that the command was handled and has no result to return.
  EXPECT_TRUE(tracker->processJsonCommand(command).isNull());
  EXPECT_FALSE(tracker->isEnabled());
  // A disabled tracker reports no state at all, so readers of the JSON have to expect null as well
  // as an object.
  EXPECT_TRUE(tracker->getTrackingStateJson().isNull());
  tracker->setEnabled(true);
  EXPECT_TRUE(tracker->getTrackingStateJson().isObject());

  Testing::LogCapture log;
  std::string value;
  EXPECT_TRUE(tracker->getAttribute("minInitQuality", &value));
  // Numbers are returned as text with six decimals, so 0.55 reads "0.550000".
  EXPECT_EQ(value, "0.550000");
  EXPECT_FALSE(tracker->getAttribute("noSuchAttribute", &value));
  InitIssueList issues;
  EXPECT_FALSE(tracker->setAttribute("noSuchAttribute", "1", issues));
  // An unknown name is reported by the return value alone; the log stays empty.
  EXPECT_TRUE(log.take().empty());
  // The name is known but 5 is refused as its value, which gives false and exactly one warning
  // naming the attribute.
  EXPECT_FALSE(tracker->setAttribute("minInitQuality", "5", issues));
  const std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this tests the line's prefix
  // and leaves the reason after it open.
  EXPECT_EQ(lines[0].rfind("WARNING: setAttribute (minInitQuality): ", 0), 0u) << lines[0];
  EXPECT_TRUE(tracker->setAttribute("minInitQuality", "0.5", issues));
  EXPECT_EQ(tracker->anchor.config.minInitQuality, 0.5);

  EXPECT_TRUE(tracker->resetInitData());
}

TEST(ModelTrackerNode, HoloLensLoadAdjustsTheParametersFirst) {
  OpenHoloLens tracker;
  Json::Value description = parameters("mm");
  description["parameters"]["estimateWorldScale"] = true;
  description["parameters"]["simulateExternalSLAM"] = true;
  // The node changes the parameters before it loads them: world scale estimation is requested but
  // ends up off, with an issue reported, while extendible tracking is on without having been asked
  // for.
  const InitIssueList issues = tracker.load(description);
  // Stops the test here if the list is empty, since the next line reads its first element.
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues.issues()[0].getCode(), 705);
  EXPECT_TRUE(tracker.anchor.config.slam.extendibleTracking);
  EXPECT_FALSE(tracker.anchor.config.slam.estimateWorldScale);
  EXPECT_EQ(tracker.anchor.config.maxKLTPredictionFeatures, 40);
}

TEST(TrackingAnchor, OperationsBeforeLoadAreRefused) {
  Anchor anchor(std::make_shared<ModelCache>());
  // Some things work without a load: the enabled flag is already set, and the extrinsic can be
  // read but is not valid.
  EXPECT_TRUE(anchor.enabled);
  EXPECT_FALSE(anchor.getCameraExtrinsic().isValid());
  PipelineData data;
  InitIssueList issues;
  std::string value;
  // The lambdas capture by reference, so data, value and issues must outlive the loop that runs
  // them.
  const std::vector<std::function<void()>> operations = {
      [&] { anchor.apply(data); },
      [&] { anchor.resetHard(); },
      [&] { anchor.resetSoft(); },
      [&] { anchor.readInitData("file:/nowhere.binz"); },
      [&] { anchor.writeInitData("file:/nowhere.binz"); },
      [&] { anchor.resetInitData(); },
      [&] { anchor.getAttribute("metric", value); },
      [&] { anchor.setAttribute("metric", "m", issues); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i)
    EXPECT_EQ(Testing::messageOf(operations[i]), "Tracking anchor is not loaded") << "operation " << i;
}

TEST(TrackingAnchor, LoadedResultHasPlaceholdersAndAnInvalidIdentity) {
  Anchor anchor(std::make_shared<ModelCache>());
  ModelTrackerConfig config;
  // The configuration is filled by hand here instead of from JSON, so the camera has to be named;
  // one camera gives one line model image.
  config.trackingCameras = {0};
  anchor.load(config);
  ASSERT_TRUE(anchor.isLoaded());
  const ExtrinsicData extrinsic = anchor.getCameraExtrinsic();
  EXPECT_FALSE(extrinsic.isValid());
  expectTranslation(extrinsic.getT(), Vector3(0.0, 0.0, 0.0));
  // Null stands for texture mapping being off; with it on, the getter returns an image that is
  // still empty, of width 0.
  EXPECT_EQ(anchor.getMappedTexture(), nullptr);
  ASSERT_EQ(anchor.result.lineModelImages.size(), 1u);

  config.textureMappingEnabled = true;
  // Loading the same anchor again is allowed and takes over the changed configuration.
  anchor.load(config);
  ASSERT_NE(anchor.getMappedTexture(), nullptr);
  EXPECT_EQ(anchor.getMappedTexture()->getWidth(), 0u);

  // The published pose loses its scale, keeps rotation and validity.
  anchor.result.pose = scaledPose();
  const ExtrinsicData scaled = anchor.getCameraExtrinsic();
  expectTranslation(scaled.getT(), Vector3(1.0, 2.0, 3.0));
  EXPECT_NEAR(scaled.getR().z, std::sqrt(0.5), 1e-12);
  EXPECT_TRUE(scaled.isValid());
}

}  // namespace
}  // namespace KRV
