#pragma once

// The dominant-orientation templates of one model tracker and what is done
// with them while tracking runs: matching them against camera frames for
// re-initialisation, learning new ones in the background from frames whose
// pose is known, and reading, writing and clearing the init data.
//
// Two containers: the loaded templates (read from init data, and what init
// data is written from) and the learned templates (filled while tracking).
// Writing init data first moves the learned templates into the loaded ones.
// Where both containers are locked together, the learned one is always
// locked first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTHelper.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVDOTCreationPipeline.h"
#include "PlatformUtils/KRVTask.h"
#include "Pipelines/KRVMultiViewFrame.h"

namespace KRV {

/// When a tracked frame is worth learning from, and whether `learn` waits for the task.
struct KW_EXPORT DOTLearningSettings {
  double distance = 0.0;
  /// Degrees.
  double angle = 0.0;
  float distanceDivisor = 1.0f;
  bool wait = false;
};

class KW_EXPORT DOTReinitializer {
 public:
  /// One camera image with its intrinsics and camera pose.
  using Frame = Pipeline::MultiViewFrame::View;

  DOTReinitializer();
  /// Waits for a running learning task.
  ~DOTReinitializer();
  DOTReinitializer(const DOTReinitializer&) = delete;
  DOTReinitializer& operator=(const DOTReinitializer&) = delete;

  int getNumberOfLearnedTemplates() const;
  int getNumberOfLoadedTemplates() const;

  /// The candidates of all frames (each with its frame index); empty, without
  /// matching, while neither container holds two templates.
  std::vector<ScoredPose> detectPoses(const std::vector<Frame>& frames,
                                      const DOTTracker::DOTTrackerParameters& parameters);
  /// One hypotheses container per frame, in frame order, all matched against
  /// one container: the one that holds two templates or more, alternating
  /// between loaded and learned (loaded first) while both do.
  std::vector<std::shared_ptr<DOTHypothesesContainer>> detectPerFrame(
      const std::vector<Frame>& frames, const DOTTracker::DOTTrackerParameters& parameters);

  /// Learns in the background from the frames whose learning pose (frame pose
  /// composed with the model transform) no template covers yet. Without
  /// waiting, a call while the previous task runs learns nothing; with
  /// waiting, the call returns when the task has ended and rethrows its error.
  void learn(const DOTLearningSettings& settings, const std::vector<Frame>& frames,
             const SimilarityTransform& modelTransform, const std::shared_ptr<const DOTCenterPoints>& centerSource);
  /// True when a learned or else a loaded template pose lies within `angle`
  /// degrees and `distance` / `distanceDivisor` of the pose.
  bool isPoseCovered(const EuclideanTransform& pose, const DOTLearningSettings& settings) const;

  /// Appends copies of the learned templates to the loaded container and
  /// empties the learned one.
  void mergeLearnedTemplates();
  /// Merges, then writes the loaded container as an init-data file
  /// (compressed when the name ends in ".binz").
  void writeDOTs(const std::string& uri);
  /// Reads an init-data file into the loaded container; a file in the older
  /// keyed form is read through its "DOTDataModel0.DOTContainer" entry.
  void readDOTs(const std::string& uri);
  /// Merges, then returns the loaded container's record, zlib-compressed.
  std::string writeDOTsToData();
  /// Reads the loaded container from zlib-compressed bytes.
  void readDOTsFromData(const uint8_t* data, std::size_t size);

  void clearLearnedTemplates();
  void clearLoadedTemplates();

  const std::shared_ptr<DOTTemplateContainer>& getLoadedTemplates() const { return loadedTemplates; }
  const std::shared_ptr<DOTTemplateContainer>& getLearnedTemplates() const { return learnedTemplates; }

 private:
  std::shared_ptr<DOTTemplateContainer> loadedTemplates;
  std::shared_ptr<DOTTemplateContainer> learnedTemplates;
  DOTCreationPipeline trainer;
  DOTTracker tracker;
  bool useLoadedNext = true;
  // Declared last so that it is released (and its run waited for) before the
  // trainer and the containers the task uses.
  std::optional<Task<void>> learningTask;
};

}  // namespace KRV
