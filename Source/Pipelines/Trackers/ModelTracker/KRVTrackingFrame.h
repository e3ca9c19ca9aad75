#pragma once

// One camera's prepared input for a tracking pass: the tracking image and
// its half-resolution copy, a small copy for feature-point tracking and
// template matching with its grey pyramid, the depth camera's 3-D points,
// and the intrinsics and transforms that belong to them.

#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "EdgeAndDepthTracking/KRVCameraView.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVPipelineData.h"

namespace KRV {

/// The larger side of `TrackingFrame::smallImage` is at most this.
inline constexpr uint32_t kTrackingSmallImageMaxSize = 320;
/// Levels requested for `TrackingFrame::pyramid`.
inline constexpr uint32_t kTrackingPyramidLevels = 5;

/// Copies share the image objects; a move leaves the source's pointers null.
struct KW_EXPORT TrackingFrame {
  /// Null images except an empty point image, the default camera
  /// intrinsics (calibrated) and identity transforms.
  TrackingFrame();

  /// The edge tracking's view of the camera:
  /// - `image`: the tracking image, the reference's colour image with
  ///   `useColor`, else its grey image (shared, not copied);
  /// - `initImage`: the half-sampled tracking image, of the same class;
  /// - `validationImage`: the reference's grey image (shared);
  /// - `intrinsics`: the tracking intrinsics;
  /// - `extrinsic`: the camera's pose within the frame.
  EdgeAndDepthTracking::CameraView view;
  /// The tracking image resized so that its larger side is at most 320
  /// pixels, of the tracking image's class; matched against templates.
  std::shared_ptr<Image> smallImage;
  /// Pyramid of the grey version of `smallImage`; level 0 is that grey image.
  std::shared_ptr<ImagePyramid> pyramid;
  /// Every depth pixel's 3-D point in the depth camera's frame, (0, 0, 0)
  /// where the depth is 0 or not finite; empty without a depth image. It
  /// carries the depth image's time stamp.
  std::shared_ptr<Image3Dd> pointImage;
  IntrinsicData depthIntrinsic;
  /// Image-from-device transform of the depth image.
  EuclideanTransform depthImageFromDevice;
};

/// One frame per reference, in order. Full-resolution images are shared, not
/// copied. An empty tracking image fails with the half-sampling error, a
/// small image with a side below 2 with the pyramid's; no frame is returned
/// then. Depth cameras deliver their depths and the translation of their
/// image-from-device transform in metres; `depthToModelUnits` (1000 divided
/// by the tracker's metric, the factor its SLAM input uses) turns both into
/// the model's units, so the point image and the model meet in one unit.
KW_EXPORT std::vector<TrackingFrame> prepareTrackingFrames(const std::vector<CameraFrameReference>& references,
                                                           bool useColor, double depthToModelUnits = 1.0);

}  // namespace KRV
