/*
 * Finds poses by matching images against one of two template containers: one filled by learning,
 * the other read from a file or bytes. Learning drops frames whose pose is already covered and
 * gives the rest to a background task that writes to the learned container, so access to the
 * containers goes through their locks. Saving first moves the learned templates into the loaded
 * container, so the stored data holds both.
 */
#include "ModelTracker/KRVDOTReinitializer.h"

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DOTTracker/KRVInitDataModel.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "FileIO/KRVBinarySerializerUtils.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVDOTReinitializer";
constexpr const char* kLegacyContainerKey = "DOTDataModel0.DOTContainer";

/// The frame's intrinsics at the resolution of its image.
IntrinsicData scaledIntrinsics(const DOTReinitializer::Frame& frame) {
  IntrinsicData intrinsics = frame.intrinsic;
  // A frame without an image keeps its intrinsics as given; the trainer later skips its record,
  // while detection throws before getting here.
  if (frame.image) intrinsics.setResolution(frame.image->getResolution());
  return intrinsics;
}

}  // namespace

// Both containers get the same template size, because merging copies one into the other and
// copyDOTData refuses a different size.
DOTReinitializer::DOTReinitializer()
    : loadedTemplates(std::make_shared<DOTTemplateContainer>(22, 22, 7)),
      learnedTemplates(std::make_shared<DOTTemplateContainer>(22, 22, 7)) {}

DOTReinitializer::~DOTReinitializer() = default;

// The counts are read under the container's lock: a learning task may be adding a template meanwhile.
int DOTReinitializer::getNumberOfLearnedTemplates() const {
  DataBase::ScopedReadLock lock(*learnedTemplates);
  return static_cast<int>(learnedTemplates->getNumberOfTemplates());
}

int DOTReinitializer::getNumberOfLoadedTemplates() const {
  DataBase::ScopedReadLock lock(*loadedTemplates);
  return static_cast<int>(loadedTemplates->getNumberOfTemplates());
}

std::vector<ScoredPose> DOTReinitializer::detectPoses(const std::vector<Frame>& frames,
                                                      const DOTTracker::DOTTrackerParameters& parameters) {
  // Returns before detectPerFrame, so a call with too few templates on both sides leaves the turn
  // in useLoadedNext as it was.
  if (getNumberOfLearnedTemplates() < 2 && getNumberOfLoadedTemplates() < 2) return {};
  return DOTHelper::collectCandidates(detectPerFrame(frames, parameters));
}

std::vector<std::shared_ptr<DOTHypothesesContainer>> DOTReinitializer::detectPerFrame(
    const std::vector<Frame>& frames, const DOTTracker::DOTTrackerParameters& parameters) {
  const int learnedCount = getNumberOfLearnedTemplates();
  const int loadedCount = getNumberOfLoadedTemplates();
  bool useLoaded = false;
  if (learnedCount < 2 || loadedCount < 2) {
    useLoaded = loadedCount >= 2;
    // Stores the forced choice as the next turn. With 5 learned and 0 loaded templates it becomes
    // false; once 3 are loaded, the next call searches the learned ones and the call after that
    // the loaded ones.
    useLoadedNext = useLoaded;
  } else {
    useLoaded = useLoadedNext;
    useLoadedNext = !useLoadedNext;
  }
  // With fewer than two templates on both sides this is the learned container.
  DOTTemplateContainer& container = useLoaded ? *loadedTemplates : *learnedTemplates;
  // Clustering takes the container's lock itself; it runs before the matching holds it.
  if (useLoaded && !container.isClustered()) container.cluster(4);

  // Held over all frames, so each is matched against the same set of templates and a learning task
  // cannot change it in between.
  DataBase::ScopedReadLock lock(container);
  std::vector<std::shared_ptr<DOTHypothesesContainer>> results;
  results.reserve(frames.size());
  for (const Frame& frame : frames) {
    if (!frame.image) throw InternalError("DOTReinitializer::detectPerFrame: frame without image");
    results.push_back(tracker.track(*frame.image, scaledIntrinsics(frame), container, parameters));
  }
  return results;
}

void DOTReinitializer::learn(const DOTLearningSettings& settings, const std::vector<Frame>& frames,
                             const SimilarityTransform& modelTransform,
                             const std::shared_ptr<const DOTCenterPoints>& centerSource) {
  // Without waiting, one learning task runs at a time; isReady throws
  // "Future is not valid." on a task that lost its result.
  if (!settings.wait && learningTask && !learningTask->isReady()) return;

  std::vector<DOTCreationPipeline::DOTTrainerFrame> records;
  for (const Frame& frame : frames) {
    // The model transform is the right-hand factor, so it applies before the frame's own
    // transform.
    const EuclideanTransform pose = (SimilarityTransform(frame.transform, 1.0) * modelTransform).getEuclideanTransform();
    // Compares with templates already stored in the containers, not with the records gathered in
    // this call.
    if (isPoseCovered(pose, settings)) continue;
    // Both containers go along because the trainer skips a record that lacks either.
    records.push_back({frame.image, Camera(scaledIntrinsics(frame), pose), learnedTemplates, loadedTemplates,
                       centerSource});
  }
  // Storing the new task releases the previous one, which waits for it if it still runs.
  if (!records.empty()) learningTask = trainer.asyncTrainDOT(std::move(records));

  // Also waits for a task left from an earlier call when this call has no new records.
  if (settings.wait && learningTask) {
    // The outcome is taken once: afterwards no task is stored, so a later
    // call whose frames are all covered does not ask an emptied task again.
    Task<void> finished = std::move(*learningTask);
    // Reset comes before get, so no finished task stays stored even if get throws.
    learningTask.reset();
    finished.get();
  }
}

bool DOTReinitializer::isPoseCovered(const EuclideanTransform& pose, const DOTLearningSettings& settings) const {
  // Both locks are taken learned first, then loaded, as in mergeLearnedTemplates; the opposite
  // order in one of them could deadlock the two.
  DataBase::ScopedReadLock learnedLock(*learnedTemplates);
  DataBase::ScopedReadLock loadedLock(*loadedTemplates);
  // The cast makes this a floating-point division: a distance of 10 with a divisor of 4 gives 2.5.
  const double distance = settings.distance / static_cast<double>(settings.distanceDivisor);
  return isPoseNearAny(pose, learnedTemplates->getTemplatePoses(), settings.angle, distance) ||
         isPoseNearAny(pose, loadedTemplates->getTemplatePoses(), settings.angle, distance);
}

void DOTReinitializer::mergeLearnedTemplates() {
  DataBase::ScopedWriteLock learnedLock(*learnedTemplates);
  DataBase::ScopedWriteLock loadedLock(*loadedTemplates);
  // copyDOTData refuses containers of another template size with its own message.
  loadedTemplates->copyDOTData(*learnedTemplates);
  // Cleared only after the copy, so a refused copy keeps the learned templates. Afterwards the
  // learned count is 0, and detection turns to the loaded container if that holds at least two.
  learnedTemplates->clear();
}

void DOTReinitializer::writeDOTs(const std::string& uri) {
  // Merging takes write locks and releases them on return, so it has to finish before the read
  // lock below is taken.
  mergeLearnedTemplates();
  DataBase::ScopedReadLock lock(*loadedTemplates);
  BinarySerializerUtils::writeToFile(uri, *loadedTemplates);
}

void DOTReinitializer::readDOTs(const std::string& uri) {
  // Held through the fallback too, so no reader sees the container between the failed attempt and
  // the legacy copy.
  DataBase::ScopedWriteLock lock(*loadedTemplates);
  try {
    BinarySerializerUtils::readFromFile(*loadedTemplates, uri);
  } catch (const BinarySerializerError&) {
    KRV_LOG(LOG_WARNING, kSource,
            "DOTReinitializer::readDOTs Probably a legacy data format is used by InitData. An attempt will be made "
            "to load the legacy data format.\n");
    InitDataModel legacy;
    BinarySerializerUtils::readFromFile(legacy, uri);
    const auto container = legacy.getOrThrow<DOTTemplateContainer>(kLegacyContainerKey);
    // Reached only once the legacy container was found; a failure in the lines above passes to the
    // caller before this clear.
    loadedTemplates->clear();
    loadedTemplates->copyDOTData(*container);
  }
}

std::string DOTReinitializer::writeDOTsToData() {
  mergeLearnedTemplates();
  DataBase::ScopedReadLock lock(*loadedTemplates);
  return BinarySerializerUtils::serialize(*loadedTemplates, false);
}

void DOTReinitializer::readDOTsFromData(const uint8_t* data, std::size_t size) {
  // Null with a size of zero is let through as empty bytes, which deserialize then has to judge.
  if (data == nullptr && size != 0) throw InternalError("DOTReinitializer::readDOTsFromData: no data");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Taken after the bytes are copied, to keep the time under the lock short.
  DataBase::ScopedWriteLock lock(*loadedTemplates);
  BinarySerializerUtils::deserialize(*loadedTemplates, bytes, false);
}

void DOTReinitializer::clearLearnedTemplates() {
  DataBase::ScopedWriteLock lock(*learnedTemplates);
  learnedTemplates->clear();
}

void DOTReinitializer::clearLoadedTemplates() {
  DataBase::ScopedWriteLock lock(*loadedTemplates);
  loadedTemplates->clear();
}

}  // namespace KRV
