#include "EdgeAndDepthTracking/KRVMultiViewFrameHistory.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "DataBases/KRVImage.h"
#include "Math/OXMVectorF.h"

namespace KRV {
namespace {

using CameraView = EdgeAndDepthTracking::CameraView;
using Vector3 = OXM::Math::VectorF<double, 3>;

constexpr double kFarthest = std::numeric_limits<double>::max();

// The camera centre of a camera-from-object pose, in object coordinates.
Vector3 cameraCentre(const EuclideanTransform& pose) { return pose.getInverseTranslation(); }

std::shared_ptr<Image> cloneImage(const std::shared_ptr<Image>& image) {
  return image ? std::shared_ptr<Image>(image->clone()) : nullptr;
}

// A copy that owns its images, so that later frames cannot change its pixels.
CameraView deepCopy(const CameraView& view, const EuclideanTransform& pose) {
  CameraView copy;
  copy.image = cloneImage(view.image);
  copy.initImage = cloneImage(view.initImage);
  copy.validationImage = cloneImage(view.validationImage);
  copy.intrinsics = view.intrinsics;
  copy.extrinsic = pose;
  return copy;
}

}  // namespace

MultiViewSelection MultiViewFrameHistory::collectViews(const CameraView& view, const EuclideanTransform& objectPose,
                                                       const Parameters& parameters) {
  if (views_.capacity() != parameters.maxHistorySize) {
    boost::circular_buffer<CameraView> resized(parameters.maxHistorySize);
    views_.swap(resized);
  }
  MultiViewSelection selection = selectViews(view, objectPose, parameters.viewCount);
  // Recorded after the selection: the current view is a candidate only once.
  addView(view, objectPose, parameters);
  return selection;
}

MultiViewSelection MultiViewFrameHistory::selectViews(const CameraView& view, const EuclideanTransform& objectPose,
                                                      uint64_t viewCount) const {
  CameraView current = view;
  current.extrinsic = view.extrinsic * objectPose;

  // Candidates: the stored views oldest first, then the current view.
  const std::size_t count = views_.size() + 1;
  const std::size_t currentIndex = count - 1;
  auto candidate = [&](std::size_t index) -> const CameraView& {
    return index == currentIndex ? current : views_[index];
  };
  std::vector<Vector3> centres;
  centres.reserve(count);
  for (std::size_t i = 0; i < count; ++i) centres.push_back(cameraCentre(candidate(i).extrinsic));

  std::vector<double> remaining(count, kFarthest);
  std::vector<bool> chosen(count, false);
  std::vector<std::size_t> selected;
  selected.reserve(count);
  selected.push_back(currentIndex);
  remaining[currentIndex] = 0.0;
  chosen[currentIndex] = true;

  const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(count, viewCount));
  while (selected.size() < wanted) {
    const Vector3& last = centres[selected.back()];
    std::size_t best = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (chosen[i]) continue;
      remaining[i] = std::min(remaining[i], (centres[i] - last).norm());
      // Only candidates not chosen yet compete, so that no view is used twice
      // even where all remaining centres coincide with chosen ones.
      if (best == count || remaining[i] > remaining[best]) best = i;
    }
    selected.push_back(best);
    remaining[best] = 0.0;
    chosen[best] = true;
  }

  std::sort(selected.begin(), selected.end());
  MultiViewSelection selection;
  selection.views.reserve(selected.size());
  for (std::size_t index : selected) selection.views.push_back(candidate(index));
  selection.candidateIndices = std::move(selected);
  return selection;
}

void MultiViewFrameHistory::addView(const CameraView& view, const EuclideanTransform& objectPose,
                                    const Parameters& parameters) {
  const EuclideanTransform pose = view.extrinsic * objectPose;
  const double distance =
      views_.empty() ? kFarthest : (cameraCentre(views_.back().extrinsic) - cameraCentre(pose)).norm();
  if (!(distance >= parameters.minFrameDistance)) return;
  if (views_.capacity() == 0) return;
  views_.push_back(deepCopy(view, pose));
}

void MultiViewFrameHistory::reportResult(bool resultValid, const std::vector<std::size_t>& candidateIndices,
                                         const std::vector<bool>& viewSucceeded, const Parameters& parameters) {
  if (resultValid) {
    failureCount_ = 0;
  } else if (++failureCount_ > parameters.maxFailedFrames) {
    if (parameters.maxFailedFrames != 0) views_.clear();
    failureCount_ = 0;
  }

  if (!parameters.clearFailureFrames) return;
  const auto lastFailure = std::find(viewSucceeded.rbegin(), viewSucceeded.rend(), false);
  if (lastFailure == viewSucceeded.rend()) return;
  const std::size_t position = static_cast<std::size_t>(viewSucceeded.rend() - lastFailure) - 1;
  // The current view is the last one returned: when it failed, nothing stored is kept.
  if (position + 1 >= candidateIndices.size()) {
    views_.clear();
    return;
  }
  // The candidate following the failed one is the oldest view kept.
  const std::size_t dropped = std::min(candidateIndices[position + 1], views_.size());
  views_.erase_begin(dropped);
}

}  // namespace KRV
