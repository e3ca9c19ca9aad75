#pragma once

// Prepares the automatic initialisation of the model tracker: learns a
// container of DOT templates from renders at the camera poses of workspace
// definitions (or loads it from a cache file named after everything the
// result depends on), and installs it in the auto-init tracker that finds the
// object in camera frames. Learning runs on the caller's thread or on a
// background "Korvelle Task" thread that can be cancelled; in the whole
// process one learning run works at a time.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DOTTracker/KRVDOTGenerator.h"
#include "Managers/KRVAutoInitConfiguration.h"
#include "Managers/KRVAutoInitTrackerAsync.h"
#include "PlatformUtils/KRVTask.h"
#include "Rendering/KRVEdgeRenderParameters.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV {

class KW_EXPORT AutoInitManager {
 public:
  using Configuration = AutoInitConfiguration;
  enum State : int { PREPARING = 0, READY = 1, INACTIVE = 2 };

  /// The "autoInit" object over `current`: the generator's part (with the
  /// model tracker's rendering parameters), then, when it is an object,
  /// "threshold" [0.01, 1], "maxImageSize" [0, 10000], "scaleLevels" [1, 32],
  /// "scaleMethod" [0, 1], "maxScaleRatio" [0, 100] (a value out of range
  /// keeps the current one with a warning), "cacheResults" and "cacheDir".
  /// Any non-null "useAnalyzer" throws std::runtime_error; values of the
  /// wrong kind throw the parameter exceptions.
  static std::pair<Configuration, InitIssueList> parseConfiguration(const Json::Value& autoInit,
                                                                    const EdgeRenderParameters& rendering,
                                                                    bool learnSynchronously,
                                                                    const Configuration& current);
  /// The generator's keys, then "threshold", "maxImageSize", "scaleLevels",
  /// "scaleMethod", "maxScaleRatio", "cacheResults" and "cacheDir".
  static Json::Value toJson(const Configuration& configuration);

  /// The square learning camera: maxImageSize / 2 pixels a side with the
  /// field of view of `definition`.
  static IntrinsicData makeLearningIntrinsics(const WorkSpace::Definition& definition, int32_t maxImageSize);

  AutoInitManager(std::shared_ptr<const ModelMap> models, const Configuration& configuration);
  /// Cancels and waits for a background learning run.
  ~AutoInitManager();
  AutoInitManager(const AutoInitManager&) = delete;
  AutoInitManager& operator=(const AutoInitManager&) = delete;

  /// Loads the templates for the definitions' poses from the cache, or learns
  /// them: now, or in the background after cancelling and waiting for a run
  /// still going. Nothing happens without definitions or poses (a warning).
  void learn(const std::vector<WorkSpace::Definition>& definitions);
  /// Stops learning and forgets the templates.
  void reset();
  /// Stops learning and waits for the learning thread.
  void stop();

  int getState() const { return state.load(); }
  /// "PREPARING", "READY", "INACTIVE"; "UNDEFINED" for any other value.
  static std::string getStateName(int state);
  /// The learning run's progress while preparing, 1 when ready, else 0.
  double getProgress() const;
  /// Templates learned or loaded per pose; -1 when there are none.
  double getTemplateRatio() const { return templateRatio.load(); }
  /// The auto-init tracker's matching rate.
  double getTrackerValue() const { return autoInitTracker->getFramesPerSecond(); }
  std::shared_ptr<AutoInitTrackerAsync> getAutoInitTracker() const { return autoInitTracker; }
  const Configuration& getConfiguration() const { return configuration; }

  /// The cache file the definitions' templates are stored in; empty without cacheResults.
  std::string getCacheFileName(const std::vector<WorkSpace::Definition>& definitions) const;

 private:
  struct LearningJob {
    ModelMap models;
    std::vector<EuclideanTransform> poses;
    IntrinsicData intrinsics;
    std::string cacheFileName;
  };

  std::string makeCacheFileName(const std::vector<EuclideanTransform>& poses,
                                const IntrinsicData& intrinsics) const;
  /// Cancels a running generator and waits for the learning thread.
  void cancelAndWait();
  void runLearning(const LearningJob& job);
  void finish(std::unique_ptr<DOTTemplateContainer> container, std::size_t poseCount,
              const std::string& cacheFileName);

  Configuration configuration;
  std::unique_ptr<DOTGenerator> currentGenerator;
  std::shared_ptr<const ModelMap> models;
  std::atomic<int> state{INACTIVE};
  Task<void> learningThread;
  /// Guards currentGenerator and cancelRequested.
  mutable std::mutex mutex;
  /// Set when the running job is to stop, also before its generator exists.
  bool cancelRequested = false;
  std::atomic<double> templateRatio{-1.0};
  std::shared_ptr<AutoInitTrackerAsync> autoInitTracker;
};

}  // namespace KRV
