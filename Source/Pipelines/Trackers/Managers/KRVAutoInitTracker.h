#pragma once

// Matches a template container against the camera images of one frame: one
// DOT tracker per camera, the cameras in parallel on a pool of its own, the
// pose hypotheses of all cameras merged frame by frame. The container stays
// write-locked for the whole matching, so nobody changes it meanwhile.

#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTHelper.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "Managers/KRVAutoInitConfiguration.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "Pipelines/KRVThreadPool.h"

namespace KRV {

class KW_EXPORT AutoInitTracker {
 public:
  using Frame = Pipeline::MultiViewFrame::View;

  /// A pool of one thread per hardware thread (at least one); the
  /// configuration is not needed by the tracker itself.
  explicit AutoInitTracker(const AutoInitConfiguration& configuration);
  ~AutoInitTracker();
  AutoInitTracker(const AutoInitTracker&) = delete;
  AutoInitTracker& operator=(const AutoInitTracker&) = delete;

  /// The hypotheses of frame 0, then of frame 1, …, each stamped with its
  /// frame's index. No frame throws InternalError "AutoInitTracker::autoInit:
  /// No frame has been added"; a frame without image throws InternalError.
  /// A matching failure of any frame leaves the call after all tasks ended.
  std::vector<ScoredPose> autoInit(const std::vector<Frame>& frames, const DOTTemplateContainer& container,
                                   const DOTTracker::DOTTrackerParameters& parameters);

  uint64_t getNumThreads() const { return pool->getNumThreads(); }
  /// The number of DOT trackers kept from the last call.
  std::size_t getTrackerCount() const { return trackers.size(); }

 private:
  std::unique_ptr<Threading::ThreadPool> pool;
  std::vector<std::unique_ptr<DOTTracker>> trackers;
};

}  // namespace KRV
