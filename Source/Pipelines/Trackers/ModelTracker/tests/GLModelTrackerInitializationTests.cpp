// The model tracker's initial-pose search on renders of the textured box
// (through llvmpipe): from configured init poses a few degrees off (also
// proposed by the caller or anchored in the world), and at a pose the
// tracker never saw, found through the auto-init manager's workspace
// templates after the templates learned while tracking were dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "AutoInitBoxFixtures.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "ModelTracker/KRVAppearanceCheck.h"
#include "ModelTracker/KRVModelTrackerInitialization.h"
#include "ModelTracker/KRVTrackingParameters.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSTransferCancellation.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using namespace Testing::AutoInitBox;
using Vector3 = OXM::Math::VectorF<double, 3>;

class GLModelTrackerInitialization : public Testing::ScratchFolderTest {
 protected:
  GLModelTrackerInitialization() : ScratchFolderTest("kw-gl-mt-init") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    std::filesystem::create_directories(dir / "storage");
    registerStandardScheme(*getVFSContext(), "local-storage-dir",
                           std::make_shared<VFS::FileScheme>((dir / "storage").string()));
    const std::string objUri = Box::writeModelFiles(dir / "box");
    models = std::make_shared<const ModelMap>(Box::loadModelMap(objUri));
    renderer = Box::Renderer::create(objUri, 2);
    if (!renderer) GTEST_SKIP() << "no OpenGL device";
    config.metric = 1000.0f;  // the box model is in metres
  }

  /// One camera at the reference, seeing the box at `pose`; the grey render
  /// serves every image of the frame.
  TrackingFrame frameAt(const EuclideanTransform& pose) {
    ImageRGB colour;
    auto grey = std::make_shared<ImageGREY>();
    renderer->render(pose, colour, grey.get());
    TrackingFrame frame;
    frame.view = {grey, grey, grey, Box::intrinsics(), EuclideanTransform::identity()};
    frame.smallImage = grey;
    return frame;
  }

  std::optional<SimilarityTransform> search(ModelTrackerInitialization& initialization, const TrackingFrame& frame,
                                            const InitPoseSearchSettings& settings,
                                            const std::optional<SimilarityTransform>& callerPose = std::nullopt,
                                            const EuclideanTransform& worldPose = EuclideanTransform(),
                                            const std::optional<SimilarityTransform>& worldObjectPose = std::nullopt) {
    return initialization.findInitPose({frame}, EuclideanTransform::identity(), NoConstraint{}, worldPose, *models,
                                       settings, callerPose, worldObjectPose);
  }

  /// An auto-init manager that learned the workspace's templates.
  std::unique_ptr<AutoInitManager> readyManager(const std::vector<WorkSpace::Definition>& definitions) {
    AutoInitManager::Configuration autoInit = boxConfiguration(true);
    // The workspace's one distance shows the learned views at about 4/3 of
    // their size in the 640 × 480 camera: matched at 3/4 size on one level.
    autoInit.maxImageSize = 480;
    autoInit.matching.scaleLevels = 1;
    auto manager = std::make_unique<AutoInitManager>(models, autoInit);
    manager->learn(definitions);
    return manager;
  }

  /// A view of the workspace's band, moved off its sample grid by a few
  /// degrees: every fifth grid pose, from the third on, is unrolled; the one
  /// in the middle of the band. Nothing when the band is empty.
  static std::optional<EuclideanTransform> bandPose(const std::vector<WorkSpace::Definition>& definitions) {
    const std::vector<EuclideanTransform> grid = definitions[0].getPoses();
    std::vector<EuclideanTransform> band;
    for (std::size_t i = 2; i < grid.size(); i += 5) {
      const Vector3 c = grid[i].getInverseTranslation();
      const double theta = std::acos(c[1] / c.norm()) / kDegree;
      const double phi = std::atan2(-c[2], c[0]) / kDegree;
      if (theta > 50.0 && theta < 80.0 && phi > 30.0 && phi < 150.0) band.push_back(grid[i]);
    }
    if (band.empty()) return std::nullopt;
    const EuclideanTransform gridPose = band[band.size() / 2];
    const Vector3 centre = gridPose.getInverseTranslation();
    return gridPose * rotation(Vector3(0.0, 1.0, 0.0), 3.0 * kDegree) *
           rotation(Vector3(centre[2], 0.0, -centre[0]), -2.0 * kDegree);
  }

  std::shared_ptr<const ModelMap> models;
  std::unique_ptr<Box::Renderer> renderer;
  ModelTrackerConfig config;
};

// Renders line models as the tracker does and counts the ones made on the
// thread that built it.
class ThreadCountingCreator : public EdgeAndDepthTracking::CorrespondencyCreator {
 public:
  std::optional<TrackingCorrespondencies> createCorrespondencies(const SceneView& scene, const Camera& camera,
                                                                 const Configuration& configuration) override {
    ++calls;
    if (std::this_thread::get_id() == owner) ++onOwnerThread;
    return rendering.createCorrespondencies(scene, camera, configuration);
  }
  const std::thread::id owner = std::this_thread::get_id();
  std::atomic<int> calls{0}, onOwnerThread{0};

 private:
  EdgeAndDepthTracking::CorrespondencyCreatorRendering rendering;
};

TEST_F(GLModelTrackerInitialization, FindsThePoseFromInitPosesAFewDegreesOff) {
  const EuclideanTransform truth = Box::typicalPose();
  // Turned about the box's centre by 3° and moved by 4 mm.
  EuclideanTransform slightlyOff = truth * rotation(Vector3(0.3, 1.0, 0.2), 3.0 * kDegree);
  slightlyOff.setTranslation(slightlyOff.getTranslation() + Vector3(0.002, -0.002, 0.003));
  // Tried first, and far enough off that its result is no valid pose: the
  // valid result of the second init pose must win over it.
  EuclideanTransform farOff = truth * rotation(Vector3(1.0, 0.0, 0.0), 35.0 * kDegree);
  farOff.setTranslation(farOff.getTranslation() + Vector3(0.04, 0.0, 0.0));
  config.additionalInitPoses = {farOff, slightlyOff};

  ModelTrackerInitialization initialization(std::make_unique<EdgeAndDepthTracking::CorrespondencyCreatorRendering>(),
                                            nullptr);
  const std::optional<SimilarityTransform> found = search(initialization, frameAt(truth), makeTrackingSettings(config));
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->isValid());
  EXPECT_TRUE(near(found->getEuclideanTransform(), truth))
      << (found->getTranslation() - truth.getTranslation()).norm() * 1000.0 << " mm, "
      << angleBetween(found->getEuclideanTransform(), truth) / kDegree << " deg";

  // Far off alone: nothing valid is found, so nothing is answered.
  config.additionalInitPoses = {farOff};
  EXPECT_FALSE(search(initialization, frameAt(truth), makeTrackingSettings(config)).has_value());

  // The same pose proposed by the caller, and anchored in the world: a
  // camera-from-world pose composed with the world pose of the object.
  config.additionalInitPoses.clear();
  const EuclideanTransform cameraFromWorld =
      EuclideanTransform(Vector3(0.1, -0.3, 1.2), OXM::Math::QuaternionT<double>(1.0, 0.0, 0.0, 0.0), true) *
      rotation(Vector3(1.0, 2.0, 0.5), 40.0 * kDegree);
  const SimilarityTransform worldFromObject(cameraFromWorld.inverse() * slightlyOff, 1.0);
  const std::optional<SimilarityTransform> fromCaller = search(
      initialization, frameAt(truth), makeTrackingSettings(config), SimilarityTransform(slightlyOff, 1.0));
  const std::optional<SimilarityTransform> fromWorld = search(initialization, frameAt(truth),
                                                              makeTrackingSettings(config), std::nullopt,
                                                              cameraFromWorld, worldFromObject);
  for (const auto& pose : {fromCaller, fromWorld}) {
    ASSERT_TRUE(pose.has_value());
    EXPECT_TRUE(near(pose->getEuclideanTransform(), truth));
  }
  // Without a valid world pose the object's world pose is not used.
  EuclideanTransform lostWorld = cameraFromWorld;
  lostWorld.setValid(false);
  EXPECT_FALSE(search(initialization, frameAt(truth), makeTrackingSettings(config), std::nullopt, lostWorld,
                      worldFromObject)
                   .has_value());
}

TEST_F(GLModelTrackerInitialization, AStopEndsTheSearchBetweenPoses) {
  const EuclideanTransform truth = Box::typicalPose();
  EuclideanTransform slightlyOff = truth * rotation(Vector3(0.3, 1.0, 0.2), 3.0 * kDegree);
  config.additionalInitPoses = {slightlyOff};
  ModelTrackerInitialization initialization(std::make_unique<EdgeAndDepthTracking::CorrespondencyCreatorRendering>(),
                                            nullptr);
  const TrackingFrame frame = frameAt(truth);
  {
    // The thread is being stopped (a worker's Stop cancels its token): no
    // pose is tried, so the good one is not found.
    VFS::TransferCancellation token;
    const VFS::ScopedTransferCancellation registered(token);
    token.cancel();
    EXPECT_FALSE(search(initialization, frame, makeTrackingSettings(config)).has_value());
    token.reset();
    EXPECT_TRUE(search(initialization, frame, makeTrackingSettings(config)).has_value());
  }
  // The owner's cancellation holds for every later search.
  initialization.cancelSearches();
  EXPECT_FALSE(search(initialization, frame, makeTrackingSettings(config)).has_value());
  EXPECT_FALSE(search(initialization, frame, makeTrackingSettings(config), SimilarityTransform(slightlyOff, 1.0))
                   .has_value());
}

TEST_F(GLModelTrackerInitialization, FindsAPoseNeverTrackedThroughTheWorkspaceTemplates) {
  const auto definitions = boxWorkspace(41);
  std::unique_ptr<AutoInitManager> manager = readyManager(definitions);
  ASSERT_EQ(manager->getState(), AutoInitManager::READY);

  ModelTrackerInitialization initialization(std::make_unique<EdgeAndDepthTracking::CorrespondencyCreatorRendering>(),
                                            std::move(manager));
  ASSERT_EQ(initialization.getAutoInitStatus()->state, AutoInitManager::READY);

  // Templates learned from frames tracked on the other side of the box...
  const DOTLearningSettings learning{10.0, 1.0, 1000.0f, true};
  std::vector<SearchFrame> tracked;
  for (int i = 0; i < 3; ++i) {
    const EuclideanTransform pose = Box::pose(0.5, -0.6 - 0.1 * i, 0.1, 0.0, 0.0, 0.45);
    tracked.push_back(toMatchingFrames({frameAt(pose)})[0]);
    tracked.back().transform = pose;
  }
  initialization.learn(tracked, SimilarityTransform::identity(), learning);
  EXPECT_EQ(initialization.getNumberOfLearnedTemplates(), 3);
  // ...are dropped, as by a hard reset: only the workspace templates remain.
  initialization.clearLearnedTemplates();
  EXPECT_EQ(initialization.getNumberOfLearnedTemplates(), 0);
  EXPECT_EQ(initialization.getNumberOfLoadedTemplates(), 0);

  // The box re-enters at a view of the workspace's band, with neither init
  // pose nor a proposal.
  const std::optional<EuclideanTransform> reentry = bandPose(definitions);
  ASSERT_TRUE(reentry.has_value());
  const EuclideanTransform truth = *reentry;
  config.perCameraPreRefinement = true;
  const std::optional<SimilarityTransform> found = search(initialization, frameAt(truth), makeTrackingSettings(config));
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(near(found->getEuclideanTransform(), truth))
      << (found->getTranslation() - truth.getTranslation()).norm() * 1000.0 << " mm, "
      << angleBetween(found->getEuclideanTransform(), truth) / kDegree << " deg";
}

// Whether a search answered the reference search's pose (0.1 mm, 0.1°).
bool sameAnswer(const std::optional<SimilarityTransform>& found, const SimilarityTransform& reference) {
  return found && (found->getTranslation() - reference.getTranslation()).norm() <= 1e-4 &&
         angleBetween(found->getEuclideanTransform(), reference.getEuclideanTransform()) <= 0.1 * kDegree;
}

TEST_F(GLModelTrackerInitialization, ASearchPerFrameMakesTheCandidatesLineModelsInTheBackground) {
  const auto definitions = boxWorkspace(41);
  const std::optional<EuclideanTransform> truth = bandPose(definitions);
  ASSERT_TRUE(truth.has_value());
  const TrackingFrame frame = frameAt(*truth);
  InitPoseSearchSettings settings = makeTrackingSettings(config);

  // What one search answers that tracks every candidate now.
  std::optional<SimilarityTransform> once;
  {
    ModelTrackerInitialization initialization(
        std::make_unique<EdgeAndDepthTracking::CorrespondencyCreatorRendering>(), readyManager(definitions));
    once = search(initialization, frame, settings);
  }
  ASSERT_TRUE(once.has_value());

  auto counting = std::make_unique<ThreadCountingCreator>();
  const ThreadCountingCreator& creator = *counting;
  ModelTrackerInitialization initialization(std::move(counting), readyManager(definitions));
  // One search per camera frame, as the tracking step runs them while it
  // has no pose: the first has no line model to track a candidate with and
  // leaves it to later ones, which track the candidates whose line models
  // have been made meanwhile. Once all are made, the answer is the one
  // search's; none renders on the searching thread.
  settings.candidateLineModelsInBackground = true;
  std::optional<SimilarityTransform> found = search(initialization, frame, settings);
  EXPECT_FALSE(found.has_value()) << "a candidate was tracked without its line model";
  const auto same = [&] { return sameAnswer(found, *once); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int searches = 1;
  while (!same() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    found = search(initialization, frame, settings);
    ++searches;
  }
  ASSERT_TRUE(found.has_value()) << "after " << searches << " searches";
  EXPECT_TRUE(same()) << "after " << searches << " searches: "
                      << (found->getTranslation() - once->getTranslation()).norm() * 1000.0 << " mm, "
                      << angleBetween(found->getEuclideanTransform(), once->getEuclideanTransform()) / kDegree
                      << " deg from the one search's answer";
  EXPECT_GT(searches, 1);
  EXPECT_GT(creator.calls.load(), 0);
  EXPECT_EQ(creator.onOwnerThread.load(), 0);
}

TEST_F(GLModelTrackerInitialization, ASearchPerFrameRendersForOneNewCandidateAtMost) {
  const auto definitions = boxWorkspace(41);
  const std::optional<EuclideanTransform> truth = bandPose(definitions);
  ASSERT_TRUE(truth.has_value());
  const TrackingFrame frame = frameAt(*truth);
  InitPoseSearchSettings settings = makeTrackingSettings(config);

  // What one search answers that tracks every candidate now, and how many
  // line models it renders for that.
  std::optional<SimilarityTransform> once;
  int renderedOnce = 0;
  {
    auto counting = std::make_unique<ThreadCountingCreator>();
    const ThreadCountingCreator& creator = *counting;
    ModelTrackerInitialization initialization(std::move(counting), readyManager(definitions));
    once = search(initialization, frame, settings);
    renderedOnce = creator.calls.load();
  }
  ASSERT_TRUE(once.has_value());
  ASSERT_GT(renderedOnce, 1) << "the search needs several line models, or the budget is not exercised";

  // One search per lost frame with a budget of one line model each: no
  // search renders more, each renders while a candidate still lacks its
  // line model, and once every candidate's line model is made (within as
  // many searches as the one search rendered line models) a search renders
  // nothing and answers what the one search answered.
  auto counting = std::make_unique<ThreadCountingCreator>();
  const ThreadCountingCreator& creator = *counting;
  ModelTrackerInitialization initialization(std::move(counting), readyManager(definitions));
  settings.candidateLineModelCreations = 1;
  const auto same = [&](const std::optional<SimilarityTransform>& found) { return sameAnswer(found, *once); };
  std::optional<SimilarityTransform> found;
  int searches = 0, rendered = 1;
  while (rendered > 0 && searches <= renderedOnce) {
    const int before = creator.calls.load();
    found = search(initialization, frame, settings);
    ++searches;
    rendered = creator.calls.load() - before;
    EXPECT_LE(rendered, 1) << "search " << searches;
  }
  EXPECT_EQ(rendered, 0) << "still rendering after " << searches << " searches";
  EXPECT_LE(creator.calls.load(), renderedOnce);
  EXPECT_TRUE(same(found)) << "after " << searches << " searches";
}

TEST_F(GLModelTrackerInitialization, AResultTheCallerRefusesDoesNotHideOneItAccepts) {
  const EuclideanTransform truth = Box::typicalPose();
  // Two starts a few degrees off on either side: both converge on the box.
  EuclideanTransform offOneWay = truth * rotation(Vector3(0.3, 1.0, 0.2), 3.0 * kDegree);
  EuclideanTransform offTheOther = truth * rotation(Vector3(-0.2, 1.0, -0.3), -3.0 * kDegree);
  offTheOther.setTranslation(offTheOther.getTranslation() + Vector3(0.002, -0.002, 0.0));
  // Far off: its result is no valid pose, and the caller is not asked about it.
  EuclideanTransform farOff = truth * rotation(Vector3(1.0, 0.0, 0.0), 35.0 * kDegree);
  farOff.setTranslation(farOff.getTranslation() + Vector3(0.04, 0.0, 0.0));
  config.additionalInitPoses = {farOff, offOneWay, offTheOther};
  const TrackingFrame frame = frameAt(truth);

  struct Case {
    const char* name;
    int refusedFirst;  // how many of the first results asked about are refused
    bool found;
  };
  const Case cases[] = {
      {"every result accepted", 0, true},
      {"the first valid result refused", 1, true},
      {"every result refused", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelTrackerInitialization initialization(
        std::make_unique<EdgeAndDepthTracking::CorrespondencyCreatorRendering>(), nullptr);
    int asked = 0;
    const auto acceptable = [&](const SimilarityTransform& pose) {
      EXPECT_TRUE(pose.isValid());
      return ++asked > c.refusedFirst;
    };
    const std::optional<SimilarityTransform> found =
        initialization.findInitPose({frame}, EuclideanTransform::identity(), NoConstraint{}, EuclideanTransform(),
                                    *models, makeTrackingSettings(config), std::nullopt, std::nullopt, acceptable);
    // Only valid results that would win are judged: the second of two
    // accepted ones may fit worse and is then not asked about.
    if (c.refusedFirst > 0)
      EXPECT_EQ(asked, 2);
    else
      EXPECT_TRUE(asked == 1 || asked == 2) << asked;
    ASSERT_EQ(found.has_value(), c.found);
    if (!found) continue;
    EXPECT_TRUE(found->isValid());
    EXPECT_TRUE(near(found->getEuclideanTransform(), truth))
        << (found->getTranslation() - truth.getTranslation()).norm() * 1000.0 << " mm, "
        << angleBetween(found->getEuclideanTransform(), truth) / kDegree << " deg";
  }
}

TEST_F(GLModelTrackerInitialization, ACandidateNotWorthItsLineModelsIsNotRendered) {
  const auto definitions = boxWorkspace(41);
  const std::optional<EuclideanTransform> truth = bandPose(definitions);
  ASSERT_TRUE(truth.has_value());
  const TrackingFrame frame = frameAt(*truth);
  InitPoseSearchSettings settings = makeTrackingSettings(config);
  // One render per search, as the tracking step allows.
  settings.candidateLineModelCreations = 1;

  struct Case {
    const char* name;
    int refusedFirst;  // how many of the first candidates asked about are refused
    int expectedRenders;
    int minAsked;
  };
  const Case cases[] = {
      {"every candidate worth it", 0, 1, 1},
      // The refused one leaves the budget to the next candidate.
      {"the first candidate refused", 1, 1, 2},
      {"every candidate refused", 1000, 0, 2},
  };
  for (const Case& c : cases) {
    auto counting = std::make_unique<ThreadCountingCreator>();
    const ThreadCountingCreator& creator = *counting;
    ModelTrackerInitialization initialization(std::move(counting), readyManager(definitions));
    int asked = 0;
    const auto worth = [&](const SimilarityTransform& pose) {
      EXPECT_TRUE(pose.isValid()) << c.name;
      return ++asked > c.refusedFirst;
    };
    const std::optional<SimilarityTransform> found =
        initialization.findInitPose({frame}, EuclideanTransform::identity(), NoConstraint{}, EuclideanTransform(),
                                    *models, settings, std::nullopt, std::nullopt, {}, worth);
    EXPECT_EQ(creator.calls.load(), c.expectedRenders) << c.name;
    EXPECT_GE(asked, c.minAsked) << c.name;
    if (c.expectedRenders == 0) EXPECT_FALSE(found.has_value()) << c.name;
  }

  // Judged by the remembered look as the tracking step judges: the look
  // taken at the true view lets the candidates near it be rendered for; the
  // look of the box turned half a turn about its vertical axis (the same
  // outline, the other faces' texture) refuses them all.
  ImageGREY seen;
  {
    ImageRGB colour;
    renderer->render(*truth, colour, &seen);
  }
  const EuclideanTransform halfTurn = *truth * rotation(Vector3(0.0, 1.0, 0.0), 180.0 * kDegree);
  ImageGREY turnedOver;
  {
    ImageRGB colour;
    renderer->render(halfTurn, colour, &turnedOver);
  }
  struct LookCase {
    const char* name;
    const ImageGREY* remembered;
    int expectedRenders;
  };
  for (const LookCase& c : {LookCase{"the look of the true view", &seen, 1},
                            LookCase{"the look of the box turned half a turn", &turnedOver, 0}}) {
    AppearanceReference look;
    look.capture(*models, *c.remembered, Box::intrinsics(), *truth);
    ASSERT_FALSE(look.empty()) << c.name;
    auto counting = std::make_unique<ThreadCountingCreator>();
    const ThreadCountingCreator& creator = *counting;
    ModelTrackerInitialization initialization(std::move(counting), readyManager(definitions));
    const auto worth = [&](const SimilarityTransform& pose) {
      const std::optional<double> agreement =
          look.agreement(*models, seen, Box::intrinsics(), pose.getEuclideanTransform());
      return agreement && *agreement >= 0.35;
    };
    initialization.findInitPose({frame}, EuclideanTransform::identity(), NoConstraint{}, EuclideanTransform(),
                                *models, settings, std::nullopt, std::nullopt, {}, worth);
    EXPECT_EQ(creator.calls.load(), c.expectedRenders) << c.name;
  }
}

}  // namespace
}  // namespace KRV
