/*
 * Drives poster tracker nodes built by the type factory through their named ports, JSON commands
 * and attributes, using frames rendered from known poses. The fixture writes a configuration that
 * points at the scene's picture file, and feed() renders a frame for a given true pose and puts it
 * on the image port. A test then calls apply() and compares the extrinsic it reads back with that
 * pose. A node has to be loaded before apply(), and the tests set its intrinsics after the load
 * and before the first run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "PlanarPoseScene.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "PosterScene.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "Trackers/KRVPosterTracker_v1.h"

namespace KRV {
namespace {

namespace Keys = Pipeline::AutoConnect::Keys;

/// The issue codes of a load answer, leaving out 351 (the generated
/// picture rates as poorly suited to tracking).
std::vector<int> codes(const InitIssueList& list) {
  // Order and duplicates are kept, so codes 351, 705 come back as {705}, and an empty result means
  // no issue other than 351.
  std::vector<int> result;
  for (const auto& issue : list.issues())
    if (issue.getCode() != 351) result.push_back(issue.getCode());
  return result;
}

JsonCommandDescription named(const std::string& name) {
  JsonCommandDescription command;
  command.name = name;
  return command;
}

// The same intrinsics render the frames and go to the node, so a pose error cannot come from a
// camera mismatch.
class PosterNodeTest : public Testing::ScratchFolderTest {
 protected:
  PosterNodeTest() : ScratchFolderTest("kw_poster_node_") {}

  std::unique_ptr<PosterTracker_v1> create(const std::string& type) {
    auto node = TypeFactory::createPipelineInterface(type);
    // The cast also accepts the head-mounted variant, which derives from PosterTracker_v1.
    auto* tracker = dynamic_cast<PosterTracker_v1*>(node.get());
    EXPECT_NE(tracker, nullptr) << type;
    // Ownership moves from the base pointer to the derived one. Without release() both pointers
    // would delete the node.
    node.release();
    return std::unique_ptr<PosterTracker_v1>(tracker);
  }
  Json::Value configuration(const Testing::PosterScene& scene) const {
    Json::Value config;
    config["parameters"]["imageURI"] = "file:" + scene.picturePath();
    config["parameters"]["realWidth"] = 0.3;
    return config;
  }
  // Only hands over the frame; the caller runs apply(). The fatal assertion needs a void function
  // and ends just this helper, not the calling test.
  void feed(PosterTracker_v1& node, const Testing::PosterScene& scene, const EuclideanTransform& truth, unsigned seed,
            double timeStamp) {
    auto image = Testing::greyFromMat(scene.render(truth, intrinsics, 3.0, seed));
    image->setTimeStamp(timeStamp);
    ASSERT_TRUE(node.callSetter(Keys::image, image));
  }
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
};

// Neighbouring frames differ by a small step: i = 0 gives planePose(1.25, 12, -4, 0) and i = 3
// gives planePose(1.28, 15, -1, 0.012).
EuclideanTransform poseAt(int i) { return Testing::planePose(1.25 + 0.01 * i, 12.0 + i, -4.0 + i, 0.004 * i); }

TEST_F(PosterNodeTest, TracksThroughItsPortsCommandsAndState) {
  Testing::PosterScene scene(dir.string());
  auto node = create("PosterTracker_v1");
  // Before load: nothing to run, reset or configure.
  EXPECT_FALSE(node->apply());
  // A known command answers false before the load, and the same command answers true at the end of
  // this test.
  EXPECT_FALSE(node->processJsonCommand(named("resetHard")).asBool());
  InitIssueList issues;
  EXPECT_FALSE(node->setAttribute("debugLevel", "1", issues));
  Json::Value state = node->getTrackingStateJson();
  EXPECT_EQ(state["objects"][0]["state"].asString(), "lost");
  EXPECT_EQ(state["objects"][0]["timeStamp"].asDouble(), 0.0);
  for (const char* port : {"image", "imageDisplay", "intrinsic", "extrinsicSlam", "intrinsicDisplay"})
    EXPECT_TRUE(node->hasSetter(port)) << port;
  for (const char* port : {"extrinsic", "WorldFromTrackedObjectTransform", "worldFromCameraTransform", "image",
                           "DebugImage"})
    EXPECT_TRUE(node->hasGetter(port)) << port;

  Json::Value config = configuration(scene);
  config["parameters"]["debugLevel"] = 1;
  EXPECT_TRUE(codes(node->load(config)).empty());
  EXPECT_TRUE(node->callGetter("DebugImage"));
  ASSERT_TRUE(node->callSetter(Keys::intrinsic, std::make_shared<IntrinsicDataPerspective>(intrinsics)));
  feed(*node, scene, poseAt(0), 0, 4.5);
  // The frame is on the port but apply() has not run: the reported time already follows the image,
  // while state and quality still show no tracking.
  state = node->getTrackingStateJson();
  EXPECT_EQ(state["objects"][0]["state"].asString(), "lost");
  EXPECT_EQ(state["objects"][0]["quality"].asDouble(), 0.0);
  EXPECT_EQ(state["objects"][0]["timeStamp"].asDouble(), 4.5);

  for (int i = 0; i < 4; ++i) {
    // Index 0 repeats the pose and seed fed above with a later time stamp, and this time it is
    // processed.
    feed(*node, scene, poseAt(i), unsigned(i), 5.0 + i);
    ASSERT_TRUE(node->apply());
    EXPECT_EQ(node->getTrackingStateJson()["objects"][0]["state"].asString(), "tracked") << i;
    auto extrinsic = std::dynamic_pointer_cast<ExtrinsicData>(node->callGetter("extrinsic"));
    ASSERT_TRUE(extrinsic && extrinsic->isValid());
    EXPECT_LT(scene.cornerError(extrinsic->getTransform(), poseAt(i), intrinsics), 2.0);
    // Without a SLAM pose the world is the camera frame.
    auto world = std::dynamic_pointer_cast<SimilarityTransformDatabaseWrapper>(
        node->callGetter("WorldFromTrackedObjectTransform"));
    ASSERT_TRUE(world);
    EXPECT_LT(Testing::translationError(world->getSimilarityTransform().getEuclideanTransform(),
                                        extrinsic->getTransform()),
              1e-12);
    auto cameraInWorld = std::dynamic_pointer_cast<ExtrinsicData>(node->callGetter("worldFromCameraTransform"));
    EXPECT_TRUE(cameraInWorld->isValid());
    EXPECT_EQ(cameraInWorld->getT(), (OXM::Math::VectorF<double, 3>(0, 0, 0)));
  }
  EXPECT_TRUE(node->processJsonCommand(named("resetHard")).asBool());
  EXPECT_TRUE(node->setAttribute("debugLevel", "2", issues));
  // An attribute name the node does not know gives false, whereas a known name with text that is
  // no number throws.
  EXPECT_FALSE(node->setAttribute("quality", "1", issues));
  std::string value;
  // debugLevel can be set but not read back this way.
  EXPECT_FALSE(node->getAttribute("debugLevel", &value));
  EXPECT_THROW(node->setAttribute("debugLevel", "high", issues), std::invalid_argument);
  // An unknown command throws instead of answering false.
  EXPECT_THROW(node->processJsonCommand(named("reset")), CommandNotSupported);
  EXPECT_EQ(node->getIntrinsicData()->getIntrinsicData(), intrinsics);
}

TEST_F(PosterNodeTest, LoadErrorsKeepThePreviousPipeline) {
  Testing::PosterScene scene(dir.string());
  auto node = create("PosterTracker_v1");
  ASSERT_TRUE(codes(node->load(configuration(scene))).empty());
  struct Row {
    Json::Value config;
    const char* message;
  };
  Json::Value noParameters(Json::objectValue);
  Json::Value noURI;
  noURI["parameters"] = Json::Value(Json::objectValue);
  Json::Value unreadable;
  unreadable["parameters"]["imageURI"] = "file:" + (dir / "missing.png").string();
  // Each row must make load() throw with its message; reaching ADD_FAILURE means the load was
  // accepted.
  for (const Row& row : {Row{noParameters, "Parameter \"parameters\" must have type: Object"},
                         Row{noURI, "Parameter \"imageURI\" must have type: String"}}) {
    try {
      node->load(row.config);
      ADD_FAILURE() << row.message;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
  }
  try {
    node->load(unreadable);
    ADD_FAILURE();
  } catch (const IssueException& e) {
    // An unreadable picture is reported by issue code, with the file name in the info text, so it
    // is checked apart from the message rows.
    EXPECT_EQ(int(e.code), 350);
    EXPECT_NE(e.info.find("missing.png"), std::string::npos);
  }
  // The first pipeline still runs.
  node->callSetter(Keys::intrinsic, std::make_shared<IntrinsicDataPerspective>(intrinsics));
  // The picture in use can only come from the first load, since none of the later ones succeeded.
  feed(*node, scene, poseAt(0), 0, 1.0);
  EXPECT_TRUE(node->apply());
  EXPECT_EQ(node->getState(), 0u);
}

TEST_F(PosterNodeTest, HeadMountedVariantForcesExtendibleTrackingAndReportsTheWorldPose) {
  Testing::PosterScene scene(dir.string());
  auto node = create("HoloLensPosterTracker_v1");
  EXPECT_NE(dynamic_cast<HoloLensPosterTracker_v1*>(node.get()), nullptr);
  Json::Value config = configuration(scene);
  config["parameters"]["extendibleTracking"] = false;
  config["parameters"]["simulateExternalSLAM"] = true;
  EXPECT_TRUE(codes(node->load(config)).empty());
  EXPECT_NE(logText().find("Setting 'extendibleTracking' to 'false' will be ignored on HoloLensPosterTracker\n"),
            std::string::npos);
  // Without the simulated SLAM the options reader switches it off with 705.
  Json::Value plain = configuration(scene);
  // Exactly one code is expected besides 351, so any further issue fails here too.
  EXPECT_EQ(codes(node->load(plain)), std::vector<int>{705});

  // The plain configuration replaced the earlier one, so the simulated SLAM has to be loaded again
  // before tracking.
  node->load(config);
  node->callSetter(Keys::intrinsic, std::make_shared<IntrinsicDataPerspective>(intrinsics));
  const EuclideanTransform worldFromPoster(OXM::Math::VectorF<double, 3>(0.3, 0.1, -0.2),
                                           rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(0.2, 0.0, 0.1)),
                                           true);
  for (int i = 0; i < 3; ++i) {
    // Camera-from-poster times poster-from-world gives camera-from-world. The poster thus stays
    // fixed in the world while the camera moves, and each frame must yield the same
    // worldFromPoster.
    EuclideanTransform slam = poseAt(i) * worldFromPoster.inverse();
    slam.setValid(true);
    // The SLAM pose belongs to the frame fed next, so both are set before apply().
    node->callSetter(Keys::extrinsicSlam, std::make_shared<ExtrinsicData>(slam));
    feed(*node, scene, poseAt(i), unsigned(i), double(i));
    ASSERT_TRUE(node->apply());
    auto extrinsic = std::dynamic_pointer_cast<ExtrinsicData>(node->callGetter("extrinsic"));
    // The poster's pose in the SLAM world, not the camera pose.
    EXPECT_LT(Testing::translationError(extrinsic->getTransform(), worldFromPoster), 0.005) << i;
  }
}

}  // namespace
}  // namespace KRV
