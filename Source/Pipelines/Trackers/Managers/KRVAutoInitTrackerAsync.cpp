/*
 * Reduces the camera images into work frames kept between calls, has them matched against the
 * current template container and records the matching rate. A matching call first takes its own
 * shared reference to the container, so a replacement from another thread takes effect with the
 * next call. The mutex does not cover the work frames, which is why matching calls must not
 * overlap.
 */
#include "Managers/KRVAutoInitTrackerAsync.h"

#include <chrono>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV {

AutoInitTrackerAsync::AutoInitTrackerAsync(const AutoInitConfiguration& configuration)
    : tracker(std::make_shared<AutoInitTracker>(configuration)), configuration(configuration) {}

AutoInitTrackerAsync::~AutoInitTrackerAsync() = default;

DOTTracker::DOTTrackerParameters AutoInitTrackerAsync::makeDOTTrackerParameters(int32_t orientation) const {
  DOTTracker::DOTTrackerParameters parameters = configuration.matching;
  parameters.rotation = orientation;
  return parameters;
}

std::vector<ScoredPose> AutoInitTrackerAsync::autoInit(const std::vector<Frame>& frames, int32_t orientation) {
  std::shared_ptr<DOTTemplateContainer> container = getTemplateContainer();
  if (!container || container->getNumberOfTemplates() == 0) return {};

  workFrames.resize(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    Frame& work = workFrames[i];
    if (!frame.image) throw InternalError("AutoInitTrackerAsync::autoInit: a frame has no image");
    // The work image is created once per slot, with the type of the input image, and is then
    // reused by later calls.
    if (!work.image) {
      std::unique_ptr<Base> created = frame.image->getType().create();
      auto* image = dynamic_cast<Image*>(created.get());
      if (!image) throw InternalError("AutoInitTrackerAsync::autoInit: could not create a work image");
      // Until the cast has succeeded, created owns the object and frees it on the throw above.
      created.release();
      work.image.reset(image);
    }
    work.intrinsic = frame.intrinsic;
    // A negative maximum becomes 0 before the cast; -1 would otherwise turn into the largest
    // uint64_t.
    const Resolution target = ImageHelper::getDownscaledSize(
        frame.image->getResolution(), static_cast<uint64_t>(std::max<int32_t>(configuration.maxImageSize, 0)));
    ImageHelper::resize(*frame.image, *work.image, target, 0);
    // The intrinsics are normalised, so pixel focal lengths and principal point follow.
    work.intrinsic.setResolution(target);
    work.transform = frame.transform;
  }

  // Only the matching is timed, not the reduction above: 20 ms give a rate of 50. A matching that
  // throws leaves the previous rate in place.
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<ScoredPose> hypotheses =
      tracker->autoInit(workFrames, *container, makeDOTTrackerParameters(orientation));
  const auto t1 = std::chrono::steady_clock::now();
  const double seconds =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) / 1e9;
  framesPerSecond.store(1.0 / seconds);
  return hypotheses;
}

void AutoInitTrackerAsync::setTemplateContainer(std::unique_ptr<DOTTemplateContainer> container) {
  std::shared_ptr<DOTTemplateContainer> shared(std::move(container));
  std::shared_ptr<DOTTemplateContainer> previous;
  {
    std::lock_guard<std::mutex> lock(mutex);
    previous = std::move(templateContainer);
    templateContainer = std::move(shared);
  }
  // The previous container dies here, outside the lock, unless a matching call still holds it.
}

std::shared_ptr<DOTTemplateContainer> AutoInitTrackerAsync::getTemplateContainer() const {
  std::lock_guard<std::mutex> lock(mutex);
  return templateContainer;
}

}  // namespace KRV
