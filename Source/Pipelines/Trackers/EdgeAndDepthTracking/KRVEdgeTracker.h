#pragma once

// The edge path of the tracking step. For every camera the model's edge
// control points are projected with the current pose, searched along their
// image normals for gradient peaks (hypotheses), and the control points that
// found some are handed to the constrained robust pose optimiser. While the
// pose is still being initialised two wider stages run first: a coarse one on
// the views' initImage and a fine one on their image. The result is then
// validated per camera, merged, tested for conditioning and for its motion
// since the predicted pose.
//
// Stateless: the correspondences given are modified in place (projections,
// hypotheses, inlier flags).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "EdgeAndDepthTracking/KRVCameraView.h"
#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"
#include "EdgeAndDepthTracking/KRVTrackingResult.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "Pipelines/KRVMultiViewFrame.h"

namespace KRV::EdgeAndDepthTracking {

/// One camera image with its intrinsics and pose, as the line search sees it.
using SearchFrame = Pipeline::MultiViewFrame::View;
using LineSearchParameters = LineHypothesisGenerator::Settings;

/// The frames of the views' image (or, with `initImages`, their initImage).
KW_EXPORT std::vector<SearchFrame> buildSearchFrames(const std::vector<CameraView>& views, bool initImages = false);

/// The intrinsics scaled to the frame image's resolution.
KW_EXPORT IntrinsicData scaledIntrinsics(const SearchFrame& frame);

/// Sets every correspondence's image point and direction for camera i from
/// the frame's scaled intrinsics and the Euclidean part of the frame's
/// extrinsic composed with the pose.
KW_EXPORT void projectCorrespondences(const std::vector<SearchFrame>& frames,
                                      const std::vector<LineControlPointList>& correspondences,
                                      const SimilarityTransform& pose);

/// Per camera a grey copy of its image with each correspondence's search
/// window marked 50 (indices firstPixel + 3 to lastPixel - 3) and its
/// hypotheses 255.
KW_EXPORT std::vector<std::shared_ptr<ImageGREY>> drawLineSearchDebugImages(
    const std::vector<LineControlPointList>& correspondences, const std::vector<const Image*>& images,
    int32_t searchLengthInPixels);

/// The frame the initial-pose refinement searches: a new image of the
/// initImage's type holding the initImage reduced to at most 640 pixels on its
/// longer side (never enlarged), with the view's intrinsics and extrinsic.
KW_EXPORT SearchFrame makeRefinementFrame(const CameraView& view);

/// The result of one optimisation stage.
struct PoseOptimization {
  /// Validity as reported by the optimiser.
  SimilarityTransform pose;
  std::optional<std::vector<std::shared_ptr<Image>>> debugImages;
  /// The 6 x 6 normal matrix of the final optimisation, when reported.
  std::optional<Eigen::MatrixXd> normalMatrix;
};

class KW_EXPORT EdgeTracker {
 public:
  /// The search parameters of one stage, from the record's defaults.
  static LineSearchParameters makeSearchParameters(const TrackingConfiguration& configuration, double searchLength,
                                                   float gradientTolerance, bool subPixel);

  /// One tracking step; see the file comment. The result has no
  /// correspondences (the caller adds them). With disablePoseEstimation the
  /// pose is never changed: the search runs once and the predicted pose is
  /// validated against itself.
  TrackingResult track(const TrackingConfiguration& configuration, const std::vector<CameraView>& views,
                       const std::vector<LineControlPointList>& correspondences,
                       const SimilarityTransform& predictedPose, const EuclideanTransform& constraintFrame,
                       bool useInit) const;

  /// One stage: project, select (thinned to maxNumOfCorrespondences, or every
  /// `subSampling`-th without a limit), search, optimise the selected
  /// correspondences that found hypotheses.
  PoseOptimization optimizePose(const std::vector<SearchFrame>& frames, const SimilarityTransform& pose,
                                const EuclideanTransform& constraintFrame, const TrackingConfiguration& configuration,
                                const LineSearchParameters& parameters,
                                const std::vector<LineControlPointList>& correspondences, uint32_t subSampling,
                                bool optimizerFlag, bool debug) const;

  /// Refines a user's initial pose on the view's initImage reduced to at most
  /// 640 pixels: up to five coarse rounds, each validated; the pose returned
  /// is always marked valid.
  SimilarityTransform refineInitPose(const TrackingConfiguration& configuration, const CameraView& view,
                                     const SimilarityTransform& initialPose, const EuclideanTransform& constraintFrame,
                                     const std::vector<LineControlPointList>& correspondences) const;

  /// The verdict on `pose`: per-camera validation, the merge, the conditioning
  /// test (only with a 6 x 6 normal matrix), the motion test against
  /// `previousPose` and the number of valid cameras. Never throws for poor
  /// data; the validator's resolution check passes through.
  TrackingResult validate(const SimilarityTransform& previousPose, const SimilarityTransform& pose,
                          const std::optional<Eigen::MatrixXd>& normalMatrix, const std::vector<CameraView>& views,
                          const std::vector<LineControlPointList>& correspondences,
                          const TrackingConfiguration& configuration, bool useInit) const;
};

/// The validator settings of the step: 3.0, 0.5, the quality of the mode,
/// the configuration's correspondence count, 5, 0.05, its standard
/// deviation, filter 1.
KW_EXPORT EdgeTrackingValidationSettings makeValidationSettings(const TrackingConfiguration& configuration,
                                                                bool useInit);

/// Whether the camera position implied by `pose` lies within
/// maxPositionUpdate (after multiplying by the metric) of that implied by
/// `previousPose`, and the rotation between them within maxOrientationUpdate
/// degrees.
KW_EXPORT bool isMotionPlausible(const SimilarityTransform& previousPose, const SimilarityTransform& pose,
                                 const TrackingConfiguration& configuration);

}  // namespace KRV::EdgeAndDepthTracking
