#pragma once

// The steps that the DOT learners and the DOT tracker share: the gradient
// images of an input image, the descriptor images of several scale levels for
// a template container, and picking the best matches out of the results.

#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTDescriptorsImage.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DOTTracker/KRVDotCandidate.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

/// A candidate's pose, the index of the hypotheses container it came from and its score.
struct KW_EXPORT ScoredPose {
  EuclideanTransform pose;
  int frameIndex = 0;
  int score = 0;
};

namespace DOTHelper {

/// Smooths `input` into `smoothed` (Gauss, size 3, sigma 1.5) and computes the
/// gradient images of the result, with gradients only where a neighbour
/// difference exceeds `gradientThreshold` (0..255). An empty input throws
/// InternalError.
KW_EXPORT void preprocessInputImage(const Image& input, unsigned gradientThreshold, GradientImages& gradients,
                                    Image& smoothed);

/// The descriptor pyramid for `container`, level 0 (region size = the
/// container's cell size, factor 1) first. An image not larger than the
/// template image in either direction throws InternalError.
KW_EXPORT std::vector<std::shared_ptr<DOTDescriptorsImage>> calculateDescriptorsImages(
    const GradientImages& gradients, const DOTTemplateContainer& container, int gradientThreshold, int levels,
    unsigned scaleMethod, float maxScaleRatio);

/// The candidate with the highest positive score over all levels and classes
/// (front candidates of the sorted lists; ties keep the earlier one).
KW_EXPORT DotCandidate getBestCandidate(const DOTHypothesesContainer& hypotheses);
KW_EXPORT std::vector<ScoredPose> collectCandidates(
    const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses);
/// The poses of the `count` best candidates, each brought into model
/// coordinates with the inverse of its container's model transform.
KW_EXPORT std::vector<EuclideanTransform> getBestPoses(
    const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses,
    const std::vector<const EuclideanTransform*>& modelTransforms, std::size_t count);
/// getBestPoses with count 1; an invalid identity transform when there is no candidate.
KW_EXPORT EuclideanTransform getBestPose(const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses,
                                         const std::vector<const EuclideanTransform*>& modelTransforms);

}  // namespace DOTHelper
}  // namespace KRV
