#pragma once

// Motion-based multi-view tracking: while a single camera moves about the
// object, earlier views of it (images, intrinsics and the camera-from-object
// pose at the time they were taken) are kept and serve as further views of
// the current frame, so that its pose is refined against several views.
//
// The edge-tracking step asks `collectViews` once per frame in which the
// single view tracked successfully and, when more than the current view
// comes back, runs a multi-view pass with them and reports its outcome with
// `reportResult`. The object is taken as static while the history spans: a
// stored pose composed with the inverse of the current object pose is that
// view's camera pose relative to the current camera.
// No lock: the owning pipeline serialises its users.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "Base/KRVExport.h"
#include "EdgeAndDepthTracking/KRVCameraView.h"
#include "EdgeAndDepthTracking/KRVMotionBasedMultiviewParameters.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

/// The views to track one frame with: stored views (oldest first) and the
/// current view last, each with its camera-from-object pose in `extrinsic`,
/// and their candidate indices (stored views by position from the oldest, the
/// current view the number of stored views), ascending.
struct MultiViewSelection {
  std::vector<EdgeAndDepthTracking::CameraView> views;
  std::vector<std::size_t> candidateIndices;
};

class KW_EXPORT MultiViewFrameHistory {
 public:
  using CameraView = EdgeAndDepthTracking::CameraView;
  using Parameters = EdgeAndDepthTracking::MotionBasedMultiviewParameters;

  /// One frame: a history of another capacity than maxHistorySize is replaced
  /// by an empty one of that capacity (the failure count stays); the views
  /// are selected (`selectViews`) and then the current view may be recorded
  /// (`addView`). `objectPose` is the camera-from-object pose predicted for
  /// this frame. Throws std::length_error "circular_buffer" when
  /// maxHistorySize exceeds what a buffer can hold.
  MultiViewSelection collectViews(const CameraView& view, const EuclideanTransform& objectPose,
                                  const Parameters& parameters);

  /// Farthest-point selection of camera centres: the current view first, then
  /// up to viewCount - 1 stored views, each the one whose centre is farthest
  /// from all chosen so far (the lowest index among equals). The returned
  /// views share their images with the history and the current view.
  MultiViewSelection selectViews(const CameraView& view, const EuclideanTransform& objectPose,
                                 uint64_t viewCount) const;

  /// Records a deep copy of the view with its camera-from-object pose as the
  /// newest (replacing the oldest when full) when its camera centre lies at
  /// least minFrameDistance from that of the newest stored view; an empty
  /// history always records.
  void addView(const CameraView& view, const EuclideanTransform& objectPose, const Parameters& parameters);

  /// The outcome of a multi-view pass over the views `collectViews` returned:
  /// whether its pose is valid, their candidate indices and per view whether
  /// that camera's validation passed. Counts invalid results in a row and
  /// drops every stored view after more than maxFailedFrames (when not 0);
  /// with clearFailureFrames, drops the stored views up to the last one that
  /// failed (all of them when the current view failed).
  void reportResult(bool resultValid, const std::vector<std::size_t>& candidateIndices,
                    const std::vector<bool>& viewSucceeded, const Parameters& parameters);

  /// The stored views, oldest first.
  const boost::circular_buffer<CameraView>& getViews() const { return views_; }
  /// Invalid multi-view results in a row.
  uint64_t getFailureCount() const { return failureCount_; }

 private:
  boost::circular_buffer<CameraView> views_;
  uint64_t failureCount_ = 0;
};

}  // namespace KRV
