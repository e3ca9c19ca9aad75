#include "Managers/KRVAutoInitTracker.h"

#include "Base/KRVException.h"

namespace KRV {

AutoInitTracker::AutoInitTracker(const AutoInitConfiguration&)
    : pool(std::make_unique<Threading::ThreadPool>(Threading::hardwareThreadCount())) {}

AutoInitTracker::~AutoInitTracker() = default;

std::vector<ScoredPose> AutoInitTracker::autoInit(const std::vector<Frame>& frames,
                                                  const DOTTemplateContainer& container,
                                                  const DOTTracker::DOTTrackerParameters& parameters) {
  if (frames.empty()) throw InternalError("AutoInitTracker::autoInit: No frame has been added");
  for (const Frame& frame : frames)
    if (!frame.image) throw InternalError("AutoInitTracker::autoInit: a frame has no image");

  const std::size_t n = frames.size();
  // Trackers keep their pools and work images between calls; only a changed
  // camera count creates or destroys any.
  if (trackers.size() > n) trackers.resize(n);
  while (trackers.size() < n) trackers.push_back(std::make_unique<DOTTracker>());

  std::vector<std::shared_ptr<DOTHypothesesContainer>> slots(n);
  {
    DataBase::ScopedWriteLock lock(container);
    try {
      for (std::size_t i = 0; i < n; ++i) {
        // Task i touches only tracker i, frame i and slot i.
        pool->submit([this, i, &frames, &container, &parameters, &slots] {
          std::shared_ptr<DOTHypothesesContainer> hypotheses =
              trackers[i]->track(*frames[i].image, frames[i].intrinsic, container, parameters);
          if (!hypotheses)
            throw InternalError("AutoInitTracker::autoInit: DOTTracker did not correctly create DOTHypotheses");
          slots[i] = std::move(hypotheses);
        });
      }
    } catch (...) {
      // Tasks already queued use this frame's data: let them end first.
      try {
        pool->wait();
      } catch (...) {
      }
      throw;
    }
    pool->wait();
  }
  return DOTHelper::collectCandidates(slots);
}

}  // namespace KRV
