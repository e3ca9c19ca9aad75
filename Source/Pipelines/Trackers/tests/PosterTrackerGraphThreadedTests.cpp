// Two poster trackers beside a model tracker in one level of a pipeline
// graph on the thread pool: the nodes of a frame run at the same time on
// threads of the pool, each poster tracker with its own KLT trackers and its
// detection's RANSAC drawing from a copy of its thread's random engine. The
// frames come from a camera node through the graph's edges. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "ModelTracker/KRVModelTracker_v1.h"
#include "PlanarPoseScene.h"
#include "Pipelines/KRVPipelineSetup.h"
#include "PosterScene.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "Trackers/KRVPosterTracker_v1.h"

namespace KRV {
namespace {

namespace Keys = Pipeline::AutoConnect::Keys;

/// The camera: offers the frame and intrinsics the test hands it.
class FrameSource : public DevicePipelineInterface {
 public:
  FrameSource() {
    setName("camera");
    addGetter(Keys::image, [this] { return std::shared_ptr<DataBase>(image); });
    addGetter(Keys::intrinsic, [this] { return std::shared_ptr<DataBase>(intrinsic); });
  }
  InitIssueList load(const Json::Value&) override { return {}; }
  bool apply() override { return true; }
  std::shared_ptr<Image> getImage() override { return image; }
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override { return nullptr; }
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override { return intrinsic; }
  Json::Value getTrackingStateJsonInternal() override { return Json::Value(Json::objectValue); }

  std::shared_ptr<ImageGREY> image;
  std::shared_ptr<IntrinsicDataPerspective> intrinsic;
};

/// A poster tracker that notes the threads its frames ran on.
class ObservedPosterTracker : public PosterTracker_v1 {
 public:
  bool apply() override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    return PosterTracker_v1::apply();
  }
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

EuclideanTransform poseAt(int i) { return Testing::planePose(1.25 + 0.01 * i, 12.0 + i, -4.0 + i, 0.004 * i); }

class PosterTrackerGraphThreaded : public Testing::ScratchFolderTest {
 protected:
  PosterTrackerGraphThreaded() : ScratchFolderTest("kw_poster_graph_") {}

  struct Run {
    // Per frame and poster tracker: its state and its camera-from-poster pose.
    std::vector<std::vector<uint32_t>> states;
    std::vector<std::vector<EuclideanTransform>> poses;
    std::set<std::thread::id> threads;
  };

  Run track(Threading::ThreadPoolType poolType, const Testing::PosterScene& scene) {
    PipelineSetup setup;
    setup.setThreadPoolType(poolType);
    auto camera = std::make_shared<FrameSource>();
    camera->intrinsic = std::make_shared<IntrinsicDataPerspective>(intrinsics);
    setup.addDevice(camera);
    Json::Value poster;
    poster["parameters"]["imageURI"] = "file:" + scene.picturePath();
    poster["parameters"]["realWidth"] = 0.3;
    std::vector<std::shared_ptr<ObservedPosterTracker>> posters;
    for (const char* name : {"posterA", "posterB"}) {
      posters.push_back(std::make_shared<ObservedPosterTracker>());
      posters.back()->setName(name);
      posters.back()->load(poster);
      setup.addTracker(posters.back());
    }
    // The model tracker without a model: its frame step runs beside the
    // posters without tracking anything (no OpenGL needed).
    auto model = std::make_shared<ModelTracker_v1>(std::make_shared<ModelCache>());
    model->setName("model");
    Json::Value modelConfig;
    modelConfig["parameters"]["metric"] = "m";
    model->load(modelConfig);
    setup.addTracker(model);
    setup.autoConnect();
    EXPECT_EQ(setup.getGraph().getOrder().size(), 2u);
    setup.init();

    Run run;
    for (int i = 0; i < kFrames; ++i) {
      camera->image = Testing::greyFromMat(scene.render(poseAt(i), intrinsics, 3.0, unsigned(i)));
      camera->image->setTimeStamp(1.0 + i);
      setup.apply();
      run.states.emplace_back();
      run.poses.emplace_back();
      for (const auto& tracker : posters) {
        run.states.back().push_back(tracker->getState());
        run.poses.back().push_back(tracker->getExtrinsicData()->getTransform());
      }
    }
    for (const auto& tracker : posters) run.threads.insert(tracker->threads.begin(), tracker->threads.end());
    return run;
  }

  static constexpr int kFrames = 4;
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
};

// Every frame both poster trackers track the poster within 2 px at its
// corners and agree with each other and with the same graph run inline, bit
// for bit: each node's detection drew the same samples from its own copy of
// the engine of whichever thread ran it, and no node saw another's state.
TEST_F(PosterTrackerGraphThreaded, PosterTrackersOnPoolThreadsTrackAsInline) {
  Testing::PosterScene scene(dir.string());
  const Run inlineRun = track(Threading::SingleThreaded, scene);
  const Run pooled = track(Threading::MultiThreaded, scene);
  EXPECT_EQ(inlineRun.threads.size(), 1u);
  // The level's nodes were spread over the pool's threads.
  EXPECT_GE(pooled.threads.size(), 2u);
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    for (size_t p = 0; p < 2; ++p) {
      EXPECT_EQ(pooled.states[i][p], 0u) << "poster " << p;
      ASSERT_TRUE(pooled.poses[i][p].isValid()) << "poster " << p;
      EXPECT_LT(scene.cornerError(pooled.poses[i][p], poseAt(i), intrinsics), 2.0) << "poster " << p;
      EXPECT_EQ(pooled.poses[i][p].getTranslation(), inlineRun.poses[i][p].getTranslation()) << "poster " << p;
      EXPECT_EQ(pooled.poses[i][p].getRotation(), inlineRun.poses[i][p].getRotation()) << "poster " << p;
    }
    EXPECT_EQ(pooled.poses[i][0].getTranslation(), pooled.poses[i][1].getTranslation());
  }
}

}  // namespace
}  // namespace KRV
