// Line-model creation and caching: the synchronous roads, the background
// creation with its harvest, failures, trimming, reset and the cache file,
// on a scripted creator.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorAsync.h"
#include "EdgeTestScene.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;
using namespace std::chrono_literals;

namespace {

using TrackingCorrespondencies = CorrespondencyCreator::TrackingCorrespondencies;

Camera cameraAt(double x) {
  const IntrinsicData intrinsics(Resolution(640, 480), 600.0 / 640.0, 600.0 / 480.0, 0.5, 0.5, 0.0);
  return Camera(intrinsics, EdgeTest::pose(0.0, 0.0, 0.0, x, 0.0, 0.5));
}

// What the scripted creator answers for a camera.
enum class Answer { LineModel, Nothing, Throw };

// A creator that answers `pointsFor(x)` control points with model id
// `modelID` for a camera at x, optionally only after its gate opens, and
// records each call with the name of the calling thread.
class ScriptedCreator : public CorrespondencyCreator {
 public:
  explicit ScriptedCreator(uint32_t modelID = 7, Answer answer = Answer::LineModel)
      : modelID(modelID), answer(answer) {}

  std::optional<TrackingCorrespondencies> createCorrespondencies(const SceneView&, const Camera& camera,
                                                                 const Configuration&) override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    {
      std::lock_guard<std::mutex> lock(mutex);
      threadNames.emplace_back(name);
    }
    ++calls;
    if (gated) gate.wait();
    if (answer == Answer::Throw) throw std::runtime_error("renderer lost");
    if (answer == Answer::Nothing) return std::nullopt;
    TrackingCorrespondencies model;
    const std::size_t count = pointsFor(camera);
    for (std::size_t i = 0; i < count; ++i) {
      LineControlPointCorrespondency c;
      c.setControlPoint(0.01 * double(i), 0.0, 0.0);
      c.setModelIDs(ModelIDs(modelID));
      model.correspondences.push_back(c);
    }
    model.camera = camera;
    return model;
  }

  // Calls block until the gate opens.
  void waitFor(const std::shared_future<void>& opened) {
    gated = true;
    gate = opened;
  }

  static std::size_t pointsFor(const Camera& camera) {
    return 1 + std::size_t(std::lround(camera.getExtrinsicData().getTranslation()[0] * 10.0 + 10.0));
  }

  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex);
    return threadNames;
  }

  std::atomic<int> calls{0};

 private:
  uint32_t modelID;
  Answer answer;
  bool gated = false;
  std::shared_future<void> gate;
  std::mutex mutex;
  std::vector<std::string> threadNames;
};

// Held by the test, so that opening it never touches a creator the task may
// destroy as soon as it is released.
struct Gate {
  std::promise<void> opener;
  std::shared_future<void> opened = opener.get_future().share();
  void open() { opener.set_value(); }
};

CorrespondencyCreator::SceneView sceneOf(std::vector<double> xs) {
  CorrespondencyCreator::SceneView scene;
  for (double x : xs) scene.cameras.push_back(cameraAt(x));
  return scene;
}

CorrespondencyCreatorAsync::Configuration configuration(bool synchronous) {
  CorrespondencyCreatorAsync::Configuration c;
  c.synchronous = synchronous;
  c.cache.rotationTolerance = 20.0;
  c.cache.positionTolerance = 0.1;
  c.cache.maxEntries = 10;
  return c;
}

// A creator-and-cache owner with a scripted creator it keeps a view of.
struct Owner {
  explicit Owner(uint32_t modelID = 7, Answer answer = Answer::LineModel) {
    auto made = std::make_unique<ScriptedCreator>(modelID, answer);
    creator = made.get();
    async.setCreator(std::move(made));
  }
  CorrespondencyCreatorAsync async;
  ScriptedCreator* creator;
};

std::vector<std::size_t> sizesOf(const std::vector<TrackingCorrespondencies>& models) {
  std::vector<std::size_t> sizes;
  for (const TrackingCorrespondencies& m : models) sizes.push_back(m.correspondences.size());
  return sizes;
}

// Repeats asynchronous requests for up to five seconds until `done` holds for
// the answer.
template <typename Done>
std::vector<TrackingCorrespondencies> requestUntil(CorrespondencyCreatorAsync& async,
                                                   const CorrespondencyCreator::SceneView& scene,
                                                   const CorrespondencyCreatorAsync::Configuration& config,
                                                   Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    std::vector<TrackingCorrespondencies> answer = async.createCorrespondencies(scene, config);
    if (done(answer) || std::chrono::steady_clock::now() > deadline) return answer;
    std::this_thread::sleep_for(1ms);
  }
}

template <typename Call>
void expectInternalError(Call&& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (const InternalError& error) {
    EXPECT_EQ(error.what(), text);
  }
}

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(CorrespondencyCreatorAsync, AsynchronousRequestAnswersFromTheCacheWhileTheTaskRenders) {
  Owner owner;
  Gate gate;
  owner.creator->waitFor(gate.opened);
  const auto scene = sceneOf({0.0, 1.0});
  const auto config = configuration(false);

  // The creator is blocked: the request must come back without it.
  const auto first = owner.async.createCorrespondencies(scene, config);
  EXPECT_EQ(sizesOf(first), (std::vector<std::size_t>{0, 0}));
  // Requests while the task runs start no second one.
  for (int i = 0; i < 5; ++i) owner.async.createCorrespondencies(scene, config);
  EXPECT_EQ(owner.async.getCacheSize(), 0);

  gate.open();
  const auto later = requestUntil(owner.async, scene, config, [](const auto& answer) {
    return answer[0].correspondences.size() > 0 && answer[1].correspondences.size() > 0;
  });
  EXPECT_EQ(sizesOf(later), (std::vector<std::size_t>{11, 21}));
  EXPECT_EQ(owner.async.getCacheSize(), 2);
  EXPECT_EQ(owner.creator->calls.load(), 2);
  for (const std::string& name : owner.creator->names()) EXPECT_EQ(name, "Korvelle Task");
  EXPECT_EQ(owner.async.getModelIDs(), (std::set<uint32_t>{7}));
}

TEST(CorrespondencyCreatorAsync, SynchronousRequestsRenderWhatTheCacheLacks) {
  Owner owner;
  const auto config = configuration(true);
  const auto first = owner.async.createCorrespondencies(sceneOf({0.0, 1.0}), config);
  EXPECT_EQ(sizesOf(first), (std::vector<std::size_t>{11, 21}));
  EXPECT_EQ(owner.creator->calls.load(), 2);
  // The answered line model carries the request camera.
  EXPECT_EQ(first[1].camera.getExtrinsicData(), cameraAt(1.0).getExtrinsicData());

  // A camera 2 mm from a cached one (tolerance 0.1) is a hit; a far one is made.
  const auto second = owner.async.createCorrespondencies(sceneOf({0.002, 2.0}), config);
  EXPECT_EQ(sizesOf(second), (std::vector<std::size_t>{11, 31}));
  EXPECT_EQ(owner.creator->calls.load(), 3);
  EXPECT_EQ(owner.async.getCacheSize(), 3);
  EXPECT_NEAR(owner.async.getLastCacheDistance(), 10.0, 1e-6) << "the last view's distance, to x = 1";
  for (const std::string& name : owner.creator->names()) EXPECT_NE(name, "Korvelle Task");
}

TEST(CorrespondencyCreatorAsync, CreatorAnsweringNothingLeavesTheNearestEntry) {
  Owner owner;
  owner.async.createCorrespondencies(sceneOf({0.0}), configuration(true));
  auto nothing = std::make_unique<ScriptedCreator>(7, Answer::Nothing);
  ScriptedCreator* silent = nothing.get();
  owner.async.setCreator(std::move(nothing));

  const auto answer = owner.async.createCorrespondencies(sceneOf({1.0}), configuration(true));
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{11})) << "the entry at x = 0, though not a hit";
  EXPECT_EQ(silent->calls.load(), 1);
  EXPECT_EQ(owner.async.getCacheSize(), 1);
}

TEST(CorrespondencyCreatorAsync, UncachedRequestsNeitherReadNorWriteTheCache) {
  Owner owner;
  auto config = configuration(true);
  owner.async.createCorrespondencies(sceneOf({0.0}), config);
  config.disableCorrespondencyCaching = true;

  const auto answer = owner.async.createCorrespondencies(sceneOf({0.0, 1.0}), config);
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{11, 21}));
  EXPECT_EQ(owner.creator->calls.load(), 3) << "made again despite the cached entry";
  EXPECT_EQ(owner.async.getCacheSize(), 1);

  Owner silent(7, Answer::Nothing);
  try {
    silent.async.createCorrespondencies(sceneOf({0.0}), config);
    ADD_FAILURE() << "no exception";
  } catch (const InternalError&) {
    ADD_FAILURE() << "expected a standard runtime error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Correspondency cache is disabled and no correspondencies have been created.");
  }
  EXPECT_EQ(silent.async.getCacheSize(), 0);
}

TEST(CorrespondencyCreatorAsync, RecreatingRendersDespiteAHitAndKeepsTheNewModels) {
  for (bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
    Owner owner;
    const auto config = configuration(synchronous);
    owner.async.createCorrespondencies(sceneOf({0.0}), configuration(true));
    ASSERT_EQ(owner.creator->calls.load(), 1);

    // 2 mm away the cache has a hit; a recreation renders anyway, on the
    // calling thread in either mode, and keeps the new model first.
    const auto made = owner.async.recreateCorrespondencies(sceneOf({0.002, 1.0}), config);
    EXPECT_EQ(sizesOf(made), (std::vector<std::size_t>{11, 21}));
    EXPECT_EQ(made[0].camera.getExtrinsicData(), cameraAt(0.002).getExtrinsicData());
    EXPECT_EQ(owner.creator->calls.load(), 3);
    for (const std::string& name : owner.creator->names()) EXPECT_NE(name, "Korvelle Task");
    EXPECT_EQ(owner.async.getCacheSize(), 3);

    // The next request at that camera is answered by the new entry.
    const auto again = owner.async.createCorrespondencies(sceneOf({0.002}), configuration(true));
    EXPECT_EQ(again[0].camera.getExtrinsicData(), cameraAt(0.002).getExtrinsicData());
    EXPECT_EQ(owner.creator->calls.load(), 3);
  }
}

TEST(CorrespondencyCreatorAsync, RecreatingGivesNothingWhenNothingCanBeMade) {
  auto config = configuration(true);
  {
    Owner owner;
    config.lineModelGeneration = false;
    EXPECT_TRUE(owner.async.recreateCorrespondencies(sceneOf({0.0}), config).empty());
    EXPECT_EQ(owner.creator->calls.load(), 0);
    config.lineModelGeneration = true;
  }
  {
    Owner silent(7, Answer::Nothing);
    EXPECT_TRUE(silent.async.recreateCorrespondencies(sceneOf({0.0, 1.0}), config).empty());
    EXPECT_EQ(silent.async.getCacheSize(), 0);
  }
  {
    // Without caching the models are made but not kept.
    Owner owner;
    config.disableCorrespondencyCaching = true;
    EXPECT_EQ(sizesOf(owner.async.recreateCorrespondencies(sceneOf({0.0}), config)), (std::vector<std::size_t>{11}));
    EXPECT_EQ(owner.async.getCacheSize(), 0);
  }
  Owner none;
  none.async.setCreator(nullptr);
  expectInternalError([&] { none.async.recreateCorrespondencies(sceneOf({0.0}), config); }, "Creator is not defined.");
}

TEST(CorrespondencyCreatorAsync, WithoutACreatorNothingHappens) {
  Owner owner;
  owner.async.createCorrespondencies(sceneOf({0.0, 1.0}), configuration(true));
  owner.async.setCreator(nullptr);
  auto config = configuration(false);
  config.cache.maxEntries = 0;
  expectInternalError([&] { owner.async.createCorrespondencies(sceneOf({0.0}), config); }, "Creator is not defined.");
  EXPECT_EQ(owner.async.getCacheSize(), 2) << "not even trimmed";
}

TEST(CorrespondencyCreatorAsync, WithoutLineModelGenerationNothingIsEverRendered) {
  for (bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
    Owner owner;
    auto config = configuration(synchronous);
    config.lineModelGeneration = false;
    for (int i = 0; i < 20; ++i) {
      const auto answer = owner.async.createCorrespondencies(sceneOf({0.0, 1.0}), config);
      EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{0, 0}));
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(owner.creator->calls.load(), 0);
    EXPECT_EQ(owner.async.getCacheSize(), 0);

    // With a cached line model, the nearest entry is answered at any distance.
    config.lineModelGeneration = true;
    config.synchronous = true;
    owner.async.createCorrespondencies(sceneOf({0.0}), config);
    config.lineModelGeneration = false;
    config.synchronous = synchronous;
    const auto far = owner.async.createCorrespondencies(sceneOf({5.0}), config);
    EXPECT_EQ(sizesOf(far), (std::vector<std::size_t>{11}));
    EXPECT_EQ(owner.creator->calls.load(), 1);
  }
}

TEST(CorrespondencyCreatorAsync, TrimmingAtTheStartOfARequest) {
  struct Case {
    int32_t maxEntries;
    int32_t afterFirst;   // three new cameras
    int32_t afterSecond;  // one of them again
  };
  // The request's own insertions stay until the next request trims them;
  // the second request's hit survives because lookups move it to the front.
  for (const Case& c : {Case{0, 3, 1}, Case{1, 3, 1}, Case{2, 3, 2}, Case{-1, 3, 3}}) {
    SCOPED_TRACE(c.maxEntries);
    Owner owner;
    auto config = configuration(true);
    config.cache.maxEntries = c.maxEntries;
    owner.async.createCorrespondencies(sceneOf({0.0, 1.0, 2.0}), config);
    EXPECT_EQ(owner.async.getCacheSize(), c.afterFirst);
    const auto again = owner.async.createCorrespondencies(sceneOf({2.0}), config);
    EXPECT_EQ(sizesOf(again), (std::vector<std::size_t>{31}));
    EXPECT_EQ(owner.async.getCacheSize(), c.afterSecond);
    EXPECT_EQ(owner.creator->calls.load(), c.maxEntries == 0 ? 4 : 3);
  }
}

TEST(CorrespondencyCreatorAsync, AFailedBackgroundCreationIsReportedUntilReset) {
  Owner owner(7, Answer::Throw);
  const auto scene = sceneOf({0.0});
  const auto config = configuration(false);
  owner.async.createCorrespondencies(scene, config);

  // The request that takes the result raises the creator's exception.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  bool raised = false;
  while (!raised && std::chrono::steady_clock::now() < deadline) {
    try {
      owner.async.createCorrespondencies(scene, config);
      std::this_thread::sleep_for(1ms);
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "renderer lost");
      raised = true;
    }
  }
  ASSERT_TRUE(raised);
  for (int i = 0; i < 3; ++i)
    expectInternalError([&] { owner.async.createCorrespondencies(scene, config); }, "Future is not valid.");
  EXPECT_EQ(owner.creator->calls.load(), 1) << "no task after the failure";

  // Synchronous requests need no running task and still work.
  owner.async.setCreator(std::make_unique<ScriptedCreator>());
  EXPECT_EQ(sizesOf(owner.async.createCorrespondencies(scene, configuration(true))), (std::vector<std::size_t>{11}));
  expectInternalError([&] { owner.async.createCorrespondencies(scene, config); }, "Future is not valid.");

  owner.async.reset();
  EXPECT_EQ(owner.async.getCacheSize(), 0);
  const auto answer =
      requestUntil(owner.async, scene, config, [](const auto& a) { return !a[0].correspondences.empty(); });
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{11}));
}

TEST(CorrespondencyCreatorAsync, ResetWaitsForTheTaskAndDropsItsResults) {
  Owner owner;
  Gate gate;
  owner.creator->waitFor(gate.opened);
  const auto scene = sceneOf({0.0});
  const auto config = configuration(false);
  owner.async.createCorrespondencies(scene, config);
  ASSERT_TRUE([&] {
    for (int i = 0; i < 5000 && owner.creator->calls.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    return owner.creator->calls.load() == 1;
  }());

  std::atomic<bool> opened{false};
  std::thread opener([&] {
    std::this_thread::sleep_for(50ms);
    opened = true;
    gate.open();
  });
  owner.async.reset();
  EXPECT_TRUE(opened.load()) << "reset returned while the task was running";
  opener.join();
  EXPECT_EQ(owner.async.getCacheSize(), 0);

  // The next request starts a new task, which makes the view again.
  owner.async.createCorrespondencies(scene, config);
  const auto answer =
      requestUntil(owner.async, scene, config, [](const auto& a) { return !a[0].correspondences.empty(); });
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{11}));
  EXPECT_EQ(owner.creator->calls.load(), 2);
}

TEST(CorrespondencyCreatorAsync, ARunningTaskKeepsItsCreator) {
  Owner owner(7);
  Gate gate;
  owner.creator->waitFor(gate.opened);
  const auto scene = sceneOf({0.0});
  const auto config = configuration(false);
  owner.async.createCorrespondencies(scene, config);
  // The owner lets go of the first creator; the task still uses it.
  auto second = std::make_unique<ScriptedCreator>(9);
  ScriptedCreator* replacement = second.get();
  owner.async.setCreator(std::move(second));
  gate.open();

  const auto answer =
      requestUntil(owner.async, scene, config, [](const auto& a) { return !a[0].correspondences.empty(); });
  EXPECT_EQ(owner.async.getModelIDs(), (std::set<uint32_t>{7}));
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{11}));
  EXPECT_EQ(replacement->calls.load(), 0);
}

TEST(CorrespondencyCreatorAsync, SynchronousRequestWaitsForTheRunningTaskAndKeepsItsResults) {
  Owner owner;
  Gate gate;
  owner.creator->waitFor(gate.opened);
  const auto scene = sceneOf({0.0, 1.0});
  owner.async.createCorrespondencies(scene, configuration(false));
  gate.open();
  // The task's line models enter the cache first, so the request hits.
  const auto answer = owner.async.createCorrespondencies(scene, configuration(true));
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{11, 21}));
  EXPECT_EQ(owner.creator->calls.load(), 2);
  EXPECT_EQ(owner.async.getCacheSize(), 2);
}

TEST(CorrespondencyCreatorAsync, CachedRequestsAnswerOnlyCompleteHitsAndNeverRenderOnTheCaller) {
  Owner owner;
  Gate gate;
  owner.creator->waitFor(gate.opened);
  const auto config = configuration(true);  // ignored: these requests never render here
  const auto scene = sceneOf({0.0, 1.0});

  // Nothing cached: no answer, one background creation of both cameras,
  // whose gate is still closed, so this thread cannot have rendered.
  EXPECT_FALSE(owner.async.cachedCorrespondencies(scene, config).has_value());
  EXPECT_FALSE(owner.async.cachedCorrespondencies(scene, config).has_value());
  owner.async.createInBackground(scene, config);  // one creation at a time
  gate.open();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::optional<std::vector<TrackingCorrespondencies>> answer;
  while (!(answer = owner.async.cachedCorrespondencies(scene, config)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(sizesOf(*answer), (std::vector<std::size_t>{11, 21}));
  EXPECT_EQ(owner.creator->calls.load(), 2);

  // One camera missing of two is no answer either; only that camera is made.
  EXPECT_FALSE(owner.async.cachedCorrespondencies(sceneOf({0.0, 3.0}), config).has_value());
  while (!owner.async.cachedCorrespondencies(sceneOf({3.0}), config) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(owner.creator->calls.load(), 3);

  // A creation in the background despite hits renders every camera again.
  owner.async.createInBackground(sceneOf({1.0}), config);
  while (owner.creator->calls.load() < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  owner.async.cachedCorrespondencies(sceneOf({1.0}), config);
  EXPECT_EQ(owner.creator->calls.load(), 4);
  for (const std::string& name : owner.creator->names()) EXPECT_EQ(name, "Korvelle Task");
}

TEST(CorrespondencyCreatorAsync, CachedRequestsStartNothingWithoutGenerationOrCache) {
  for (const bool bypassCache : {false, true}) {
    SCOPED_TRACE(bypassCache ? "cache bypassed" : "generation off");
    Owner owner;
    owner.async.createCorrespondencies(sceneOf({0.0}), configuration(true));
    auto config = configuration(false);
    config.lineModelGeneration = bypassCache;
    config.disableCorrespondencyCaching = bypassCache;
    EXPECT_EQ(owner.async.cachedCorrespondencies(sceneOf({0.0}), config).has_value(), !bypassCache);
    EXPECT_FALSE(owner.async.cachedCorrespondencies(sceneOf({5.0}), config).has_value());
    owner.async.createInBackground(sceneOf({5.0}), config);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(owner.async.cachedCorrespondencies(sceneOf({5.0}), config).has_value());
    EXPECT_EQ(owner.creator->calls.load(), 1);
  }
  CorrespondencyCreatorAsync bare;
  expectInternalError([&] { bare.cachedCorrespondencies(sceneOf({0.0}), configuration(false)); },
                      "Creator is not defined.");
  expectInternalError([&] { bare.createInBackground(sceneOf({0.0}), configuration(false)); },
                      "Creator is not defined.");
}

TEST(CorrespondencyCreatorAsync, SynchronousRequestTheCacheAnswersDoesNotWaitForTheTask) {
  Owner owner;
  owner.async.createCorrespondencies(sceneOf({0.0}), configuration(true));
  Gate gate;
  owner.creator->waitFor(gate.opened);
  // A creation for another camera runs (blocked) in the background...
  EXPECT_FALSE(owner.async.cachedCorrespondencies(sceneOf({2.0}), configuration(true)).has_value());
  // ...and a synchronous request the cache answers comes back meanwhile.
  const auto answer = owner.async.createCorrespondencies(sceneOf({0.0}), configuration(true));
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{11}));
  gate.open();
  // One that must render waits for the task and keeps its line model.
  const auto both = owner.async.createCorrespondencies(sceneOf({2.0, 1.0}), configuration(true));
  EXPECT_EQ(sizesOf(both), (std::vector<std::size_t>{31, 21}));
  EXPECT_EQ(owner.creator->calls.load(), 3);
  EXPECT_EQ(owner.async.getCacheSize(), 3);
}

TEST(CorrespondencyCreatorAsync, StandbyLineModelsServeOnlyRequestsTheCacheMisses) {
  // Tolerance 0.1: the entry at 0 is a hit up to 0.1 away. A camera's line
  // model has pointsFor(x) points: 11 at 0, 12 at 0.06, 15 at 0.4.
  const auto config = configuration(true);
  for (const bool finishedFirst : {true, false}) {
    SCOPED_TRACE(finishedFirst ? "standby finished before the miss" : "standby still running at the miss");
    Owner owner;
    owner.async.createCorrespondencies(sceneOf({0.0}), config);
    // 0.3 of the tolerance from the entry: nothing is made.
    owner.async.createStandby(sceneOf({0.03}), config, 0.5);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(owner.creator->calls.load(), 1);

    Gate gate;
    owner.creator->waitFor(gate.opened);
    owner.async.createStandby(sceneOf({0.06}), config, 0.5);
    // Requests the cache answers neither wait for the standby task nor get
    // its line model, even where it is nearer.
    EXPECT_EQ(sizesOf(owner.async.createCorrespondencies(sceneOf({0.05}), config)), (std::vector<std::size_t>{11}));
    std::thread opener;
    if (finishedFirst) {
      gate.open();
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (owner.creator->calls.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(sizesOf(owner.async.createCorrespondencies(sceneOf({0.05}), config)), (std::vector<std::size_t>{11}));
    } else {
      opener = std::thread([&gate] {
        std::this_thread::sleep_for(50ms);
        gate.open();
      });
    }
    EXPECT_EQ(owner.async.getCacheSize(), 1);
    // A miss takes the standby line model near enough (0.9 away) into the
    // cache, waiting for it if need be, and renders nothing itself...
    EXPECT_EQ(sizesOf(owner.async.createCorrespondencies(sceneOf({0.15}), config)), (std::vector<std::size_t>{12}));
    if (opener.joinable()) opener.join();
    EXPECT_EQ(owner.creator->calls.load(), 2);
    EXPECT_EQ(owner.async.getCacheSize(), 2);
    // ...which it does once standby holds none near enough.
    EXPECT_EQ(sizesOf(owner.async.createCorrespondencies(sceneOf({0.4}), config)), (std::vector<std::size_t>{15}));
    EXPECT_EQ(owner.creator->calls.load(), 3);
    EXPECT_EQ(owner.creator->names()[1], "Korvelle Task");
    EXPECT_NE(owner.creator->names()[2], "Korvelle Task");
  }

  // A reset drops what standby holds.
  Owner owner;
  owner.async.createCorrespondencies(sceneOf({0.0}), config);
  owner.async.createStandby(sceneOf({0.06}), config, 0.5);
  owner.async.reset();
  EXPECT_EQ(sizesOf(owner.async.createCorrespondencies(sceneOf({0.15}), config)), (std::vector<std::size_t>{13}));
  EXPECT_EQ(owner.creator->calls.load(), 3);

  // Asynchronous requests, or none made ahead at all: generation off, the
  // cache bypassed, or an asynchronous configuration.
  for (auto change : {+[](CorrespondencyCreatorAsync::Configuration& c) { c.lineModelGeneration = false; },
                      +[](CorrespondencyCreatorAsync::Configuration& c) { c.disableCorrespondencyCaching = true; },
                      +[](CorrespondencyCreatorAsync::Configuration& c) { c.synchronous = false; }}) {
    Owner quiet;
    auto changed = config;
    change(changed);
    quiet.async.createStandby(sceneOf({5.0}), changed, 0.5);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(quiet.creator->calls.load(), 0);
  }
  CorrespondencyCreatorAsync bare;
  expectInternalError([&] { bare.createStandby(sceneOf({0.0}), config, 0.5); }, "Creator is not defined.");
}

TEST(CorrespondencyCreatorAsync, LineModelsMadeAheadWhereNoneHeldIsAcceptableServeTheAcceptedLookup) {
  // Tolerance 0.1; pointsFor: 11 at 0, 14 at 0.3, 31 at 2.
  const auto config = configuration(true);
  const auto all = [](std::size_t, const TrackingCorrespondencies&) { return true; };
  const auto not11 = [](std::size_t, const TrackingCorrespondencies& m) { return m.correspondences.size() != 11; };
  Owner owner;
  owner.async.createCorrespondencies(sceneOf({0.0}), config);
  // The cache's hit for the pose ahead is acceptable: nothing is made.
  owner.async.createAhead(sceneOf({0.02}), sceneOf({0.04}), config, 0.7, all);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(owner.creator->calls.load(), 1);

  // Refused, with nothing else near enough: made in the background at the
  // pose asked for, which is not the one checked.
  Gate gate;
  owner.creator->waitFor(gate.opened);
  owner.async.createAhead(sceneOf({0.02}), sceneOf({0.3}), config, 0.7, not11);
  // While it runs, nothing else starts, and requests the cache answers
  // neither wait for it nor get its line model.
  owner.async.createAhead(sceneOf({2.0}), sceneOf({2.0}), config, 0.7, not11);
  EXPECT_EQ(sizesOf(owner.async.createCorrespondencies(sceneOf({0.02}), config)), (std::vector<std::size_t>{11}));
  std::thread opener([&gate] {
    std::this_thread::sleep_for(50ms);
    gate.open();
  });
  // The accepted lookup the cache cannot answer waits for it and takes its
  // line model into the cache.
  const auto taken = owner.async.cachedAccepted(sceneOf({0.3}), config, 0.7, not11);
  opener.join();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(sizesOf(*taken), (std::vector<std::size_t>{14}));
  EXPECT_EQ(owner.creator->calls.load(), 2);
  EXPECT_EQ(owner.creator->names()[1], "Korvelle Task");
  EXPECT_EQ(owner.async.getCacheSize(), 2);
  // Now cached, it is held: nothing more is made.
  owner.async.createAhead(sceneOf({0.3}), sceneOf({0.5}), config, 0.7, not11);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(owner.creator->calls.load(), 2);

  // Asynchronous configurations make nothing ahead.
  Owner quiet;
  quiet.async.createAhead(sceneOf({5.0}), sceneOf({5.0}), configuration(false), 0.7, all);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(quiet.creator->calls.load(), 0);
  CorrespondencyCreatorAsync bare;
  expectInternalError([&] { bare.createAhead(sceneOf({0.0}), sceneOf({0.0}), config, 0.7, all); },
                      "Creator is not defined.");
}

TEST(CorrespondencyCreatorAsync, AnAsynchronousRequestTakesFinishedStandbyLineModelsIntoTheCache) {
  Owner owner;
  owner.async.createStandby(sceneOf({2.0}), configuration(true), 0.5);
  const auto answer = requestUntil(owner.async, sceneOf({2.0}), configuration(false),
                                   [](const auto& models) { return models.front().correspondences.size() == 31; });
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{31}));
  EXPECT_EQ(owner.creator->calls.load(), 1);
}

class CorrespondencyCreatorAsyncFile : public Testing::ScratchFolderTest {
 protected:
  CorrespondencyCreatorAsyncFile() : ScratchFolderTest("kwCorrespondencyCreatorAsync_") {}
  std::string uri(const std::string& name) const { return "file:" + (dir / name).string(); }
};

TEST_F(CorrespondencyCreatorAsyncFile, WrittenCacheReadsBackInOrder) {
  Owner owner(7);
  owner.async.createCorrespondencies(sceneOf({0.0, 1.0, 2.0}), configuration(true));
  owner.async.writeCache(uri("cache.binz"));

  Owner fresh(3);
  fresh.async.readCache(uri("cache.binz"), {7});
  EXPECT_EQ(fresh.async.getCacheSize(), 3);
  EXPECT_EQ(fresh.async.getModelIDs(), (std::set<uint32_t>{7}));
  // Same entries in the same order: the loaded cache writes the same bytes.
  fresh.async.writeCache(uri("again.bin"));
  owner.async.writeCache(uri("original.bin"));
  EXPECT_EQ(bytesOf(dir / "again.bin"), bytesOf(dir / "original.bin"));

  // The loaded line models answer without rendering.
  const auto answer = fresh.async.createCorrespondencies(sceneOf({1.0}), configuration(true));
  EXPECT_EQ(sizesOf(answer), (std::vector<std::size_t>{21}));
  EXPECT_EQ(fresh.creator->calls.load(), 0);
}

TEST_F(CorrespondencyCreatorAsyncFile, ModelIDsNotLoadedLeaveTheCache) {
  Owner owner(7);
  owner.async.createCorrespondencies(sceneOf({0.0}), configuration(true));
  owner.async.writeCache(uri("cache.bin"));

  Owner other(9);
  other.async.createCorrespondencies(sceneOf({1.0, 2.0}), configuration(true));
  try {
    other.async.readCache(uri("cache.bin"), {9});
    ADD_FAILURE() << "no exception";
  } catch (const IssueException& error) {
    EXPECT_EQ(int(error.code), 99);
  }
  EXPECT_EQ(other.async.getCacheSize(), 2);
  EXPECT_EQ(other.async.getModelIDs(), (std::set<uint32_t>{9}));
}

TEST_F(CorrespondencyCreatorAsyncFile, APendingTaskHarvestsIntoTheLoadedCache) {
  Owner writer(7);
  writer.async.createCorrespondencies(sceneOf({0.0}), configuration(true));
  writer.async.writeCache(uri("cache.bin"));

  Owner owner(9);
  Gate gate;
  owner.creator->waitFor(gate.opened);
  const auto config = configuration(false);
  owner.async.createCorrespondencies(sceneOf({3.0}), config);
  owner.async.readCache(uri("cache.bin"), {7, 9});
  EXPECT_EQ(owner.async.getCacheSize(), 1);
  gate.open();
  requestUntil(owner.async, sceneOf({3.0}), config, [](const auto& a) { return a[0].correspondences.size() == 41; });
  EXPECT_EQ(owner.async.getCacheSize(), 2);
  EXPECT_EQ(owner.async.getModelIDs(), (std::set<uint32_t>{7, 9}));
}
