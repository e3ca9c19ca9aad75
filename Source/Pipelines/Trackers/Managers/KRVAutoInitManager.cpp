/*
 * Obtains templates for a set of poses and hands them to the auto-init tracker. A request first
 * tries the cache file, and otherwise becomes a self-contained job that runs on the caller's
 * thread or a background task. Both ways end in finish, which stores the file, installs the
 * container and publishes the state. Before a new result is installed, cancelAndWait ends any
 * earlier background run, so an old job cannot overwrite a newer one.
 */
#include "Managers/KRVAutoInitManager.h"

#include <chrono>
#include <exception>
#include <thread>

#include "Base/KRVLog.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "Managers/KRVAutoInitCacheName.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Trackers/Managers/KRVAutoInitManager";

/// One learning run at a time in the whole process: learning renders, and
/// two managers learning at once would only slow each other down.
std::mutex& processLearningMutex() {
  // A function-local static is initialised on first use, and the language makes that safe between
  // threads.
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<DOTTemplateContainer> tryRead(const std::string& fileName) {
  // The reader logs a damaged file at ERROR and a missing one at DEBUG.
  return BinarySerializerUtils::read<DOTTemplateContainer>(fileName);
}

}  // namespace

// A null model map is replaced by an empty one, so later code can dereference models unchecked.
// The tracker is created once and only its container is exchanged, so pointers from
// getAutoInitTracker stay current.
AutoInitManager::AutoInitManager(std::shared_ptr<const ModelMap> models, const Configuration& configuration)
    : configuration(configuration),
      models(models ? std::move(models) : std::make_shared<const ModelMap>()),
      autoInitTracker(std::make_shared<AutoInitTrackerAsync>(configuration)) {}

// The background task captures this, so it must have ended before the members are destroyed.
AutoInitManager::~AutoInitManager() { cancelAndWait(); }

std::string AutoInitManager::makeCacheFileName(const std::vector<EuclideanTransform>& poses,
                                               const IntrinsicData& intrinsics) const {
  // The empty name means "no caching": learn then skips reading and finish skips writing.
  if (!configuration.cacheResults) return {};
  AutoInitCacheName::HashedSettings settings;
  settings.metric = configuration.generator.metric;
  settings.laplaceThreshold = configuration.generator.laplaceThreshold;
  settings.normalThreshold = configuration.generator.normalThreshold;
  settings.scaleLevels = configuration.matching.scaleLevels;
  settings.scaleMethod = configuration.matching.scaleMethod;
  return AutoInitCacheName::makeFileName(configuration.cacheDir, *models, poses, intrinsics, settings);
}

std::string AutoInitManager::getCacheFileName(const std::vector<WorkSpace::Definition>& definitions) const {
  if (definitions.empty()) return {};
  // Camera and poses are derived just as in learn, so both arrive at the same name. The field of
  // view comes from the first definition alone.
  return makeCacheFileName(WorkSpace::getAllPoses(definitions),
                           makeLearningIntrinsics(definitions.front(), configuration.maxImageSize));
}

void AutoInitManager::learn(const std::vector<WorkSpace::Definition>& definitions) {
  if (definitions.empty()) {
    KRV_LOG(LOG_WARNING, kLogSource, "Workspace Definitions empty\n");
    return;
  }
  LearningJob job;
  job.intrinsics = makeLearningIntrinsics(definitions.front(), configuration.maxImageSize);
  job.poses = WorkSpace::getAllPoses(definitions);
  if (job.poses.empty()) {
    KRV_LOG(LOG_WARNING, kLogSource, "Could not create any valid pose from WorkSpaceDefinition\n");
    return;
  }
  job.cacheFileName = makeCacheFileName(job.poses, job.intrinsics);
  if (!job.cacheFileName.empty()) {
    if (std::unique_ptr<DOTTemplateContainer> cached = tryRead(job.cacheFileName)) {
      // A run still going would install its result over the cached one.
      cancelAndWait();
      // Counted before the move, which empties the pointer. With 90 templates for 100 poses the
      // ratio becomes 0.9.
      const double count = static_cast<double>(cached->getNumberOfTemplates());
      autoInitTracker->setTemplateContainer(std::move(cached));
      templateRatio.store(count / static_cast<double>(job.poses.size()));
      state.store(READY);
      return;
    }
    KRV_LOG(LOG_DEBUG, kLogSource, "Did not find cache: %s\n", job.cacheFileName.c_str());
  }

  // The job carries its own ModelMap, poses and camera, so the background run needs none of the
  // caller's arguments.
  job.models = *models;
  if (configuration.learnSynchronously) {
    cancelAndWait();
    runLearning(job);
    return;
  }
  cancelAndWait();
  // Stored before the task starts; afterwards it could overwrite the READY or INACTIVE of a run
  // that finished quickly.
  state.store(PREPARING);
  learningThread = Task<void>([this, job = std::move(job)] {
    try {
      runLearning(job);
    } catch (const std::exception& e) {
      // Nothing learned; the failure is reported, the manager stays usable.
      KRV_LOG(LOG_ERROR, kLogSource, "AutoInitManager:: Learning failed: %s\n", e.what());
      finish(nullptr, job.poses.size(), {});
    } catch (...) {
      KRV_LOG(LOG_ERROR, kLogSource, "AutoInitManager:: Learning failed\n");
      finish(nullptr, job.poses.size(), {});
    }
  });
}

// Takes the process-wide mutex first and the manager's own only briefly. Generation runs without
// the latter, so getProgress and cancelAndWait can reach the generator meanwhile.
void AutoInitManager::runLearning(const LearningJob& job) {
  std::lock_guard<std::mutex> learning(processLearningMutex());
  DOTGenerator* generator = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A job cancelled while it waited for another manager's run learns nothing.
    if (!cancelRequested) {
      currentGenerator = std::make_unique<DOTGenerator>(configuration.generator);
      generator = currentGenerator.get();
    }
  }
  // Drops the generator on every exit, also when generate throws. Being declared after the
  // process-wide lock, it is destroyed first, so the generator is gone before another manager's
  // run begins.
  struct ReleaseGenerator {
    AutoInitManager& manager;
    ~ReleaseGenerator() {
      std::lock_guard<std::mutex> lock(manager.mutex);
      manager.currentGenerator.reset();
    }
  } release{*this};
  std::unique_ptr<DOTTemplateContainer> container;
  if (generator) container = generator->generate(job.models, job.poses, job.intrinsics);
  finish(std::move(container), job.poses.size(), job.cacheFileName);
}

// Without a container the manager becomes INACTIVE and the tracker loses its templates. Otherwise
// writing and counting come before the move, and READY is stored last, when the tracker already
// has the container.
void AutoInitManager::finish(std::unique_ptr<DOTTemplateContainer> container, std::size_t poseCount,
                             const std::string& cacheFileName) {
  if (!container) {
    state.store(INACTIVE);
    templateRatio.store(-1.0);
    autoInitTracker->setTemplateContainer(nullptr);
    return;
  }
  if (!cacheFileName.empty()) {
    try {
      BinarySerializerUtils::writeToFile(cacheFileName, *container);
    } catch (const std::exception& e) {
      // The learned templates are used all the same.
      KRV_LOG(LOG_ERROR, kLogSource, "AutoInitManager:: Problem caching learned data into file: %s\n", e.what());
    }
  }
  const double count = static_cast<double>(container->getNumberOfTemplates());
  autoInitTracker->setTemplateContainer(std::move(container));
  templateRatio.store(poseCount ? count / static_cast<double>(poseCount) : -1.0);
  state.store(READY);
}

void AutoInitManager::cancelAndWait() {
  const bool running = learningThread.isValid();
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set only when there is a task to wait for: the early return below does not clear the flag,
    // and a leftover one would make the next run learn nothing.
    if (running) cancelRequested = true;
    if (currentGenerator) currentGenerator->cancel();
  }
  if (!running) return;
  // A generator starting its run clears a cancel it got before; repeat it
  // until the run has ended.
  while (!learningThread.isReady()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(mutex);
    if (currentGenerator) currentGenerator->cancel();
  }
  // Called without the mutex held, for the same reason.
  learningThread.get();
  std::lock_guard<std::mutex> lock(mutex);
  cancelRequested = false;
}

void AutoInitManager::stop() { cancelAndWait(); }

void AutoInitManager::reset() {
  // Must come first, or a run still ending could install its templates after they were cleared
  // here.
  cancelAndWait();
  state.store(INACTIVE);
  templateRatio.store(-1.0);
  autoInitTracker->setTemplateContainer(nullptr);
}

double AutoInitManager::getProgress() const {
  // Holding the mutex keeps the generator alive during the call. A job still waiting for another
  // manager's run has no generator yet and reports 0.
  std::lock_guard<std::mutex> lock(mutex);
  const int current = state.load();
  if (current == PREPARING && currentGenerator) return currentGenerator->getProgress();
  return current == READY ? 1.0 : 0.0;
}

}  // namespace KRV
