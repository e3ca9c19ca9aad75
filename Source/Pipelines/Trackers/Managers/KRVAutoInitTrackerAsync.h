#pragma once

// The automatic initialisation as the model tracker uses it: holds the
// template container that the auto-init manager's learning installs, reduces
// the camera images to the configured maximum size, matches them and measures
// the matching rate. The container may be replaced from another thread at any
// time; a matching call keeps the container it started with. At most one
// matching call runs at a time.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Base/KRVExport.h"
#include "Managers/KRVAutoInitConfiguration.h"
#include "Managers/KRVAutoInitTracker.h"

namespace KRV {

class KW_EXPORT AutoInitTrackerAsync {
 public:
  using Frame = AutoInitTracker::Frame;

  explicit AutoInitTrackerAsync(const AutoInitConfiguration& configuration);
  ~AutoInitTrackerAsync();
  AutoInitTrackerAsync(const AutoInitTrackerAsync&) = delete;
  AutoInitTrackerAsync& operator=(const AutoInitTrackerAsync&) = delete;

  /// Hypotheses of the frames, matched at most "maxImageSize" pixels wide and
  /// high with the images turned by `orientation` quarter turns. Empty, and
  /// nothing changes, while no container with templates is set.
  std::vector<ScoredPose> autoInit(const std::vector<Frame>& frames, int32_t orientation);

  /// Takes the container over (empty: removes the current one).
  void setTemplateContainer(std::unique_ptr<DOTTemplateContainer> container);
  std::shared_ptr<DOTTemplateContainer> getTemplateContainer() const;

  /// Matching calls per second of the last completed call; -1.0 before.
  double getFramesPerSecond() const { return framesPerSecond.load(); }

  /// The configuration's matching settings with the image rotation `orientation`.
  DOTTracker::DOTTrackerParameters makeDOTTrackerParameters(int32_t orientation) const;

  /// The reduced copies of the last call's frames.
  const std::vector<Frame>& getWorkFrames() const { return workFrames; }

 private:
  std::atomic<double> framesPerSecond{-1.0};
  std::vector<Frame> workFrames;
  std::shared_ptr<AutoInitTracker> tracker;
  std::shared_ptr<DOTTemplateContainer> templateContainer;
  /// Guards the container pointer only.
  mutable std::mutex mutex;
  AutoInitConfiguration configuration;
};

}  // namespace KRV
