/*
 * Prepares images for DOT matching and ranks the candidates that matching returns. An image is
 * first smoothed and turned into gradient images, from which a pyramid of descriptor images with
 * different region sizes is built to suit one template container. After matching, the results are
 * either searched for one best candidate or flattened over several hypotheses containers, ranked
 * and moved into model coordinates. The functions keep no state between calls; the position of a
 * hypotheses container in its vector links it to its model transform.
 */
#include "DOTTracker/KRVDOTHelper.h"

#include <algorithm>
#include <cmath>

#include "Base/KRVException.h"

namespace KRV::DOTHelper {

namespace {
// Region sizes are truncated from a float; a size that is not finite or not
// positive becomes -1, which the descriptor image refuses.
int toRegion(float size) {
  // The negated comparison also catches NaN, for which every ordered comparison is false.
  if (!(size > 0.0f) || !std::isfinite(size)) return -1;
  // The cap comes before the cast because converting a float beyond the range of int is undefined.
  // Otherwise the fraction is dropped: 9.33 gives 9.
  return size >= float(1 << 20) ? (1 << 20) : static_cast<int>(size);
}
}  // namespace

void preprocessInputImage(const Image& input, unsigned gradientThreshold, GradientImages& gradients,
                          Image& smoothed) {
  if (input.getWidth() == 0 || input.getHeight() == 0)
    throw InternalError("DOTHelper::preprocessInputImage: Invalid size for input image.");
  // The gradients are taken from `smoothed`, so the filter has to run first; the caller gets the
  // smoothed image back as well.
  ImageHelper::gaussFilter(input, smoothed, 3, 1.5);
  ImageHelper::imageGradient(smoothed, gradientThreshold, gradients);
}

std::vector<std::shared_ptr<DOTDescriptorsImage>> calculateDescriptorsImages(const GradientImages& gradients,
                                                                             const DOTTemplateContainer& container,
                                                                             int gradientThreshold, int levels,
                                                                             unsigned scaleMethod,
                                                                             float maxScaleRatio) {
  const uint64_t imageWidth = gradients.magnitude.getWidth();
  const uint64_t imageHeight = gradients.magnitude.getHeight();
  if (container.getRenderWidth() >= imageWidth && container.getRenderHeight() >= imageHeight)
    throw InternalError("DOTHelper::calculateDescriptorsImages: input image is smaller as template!");

  // The factor of the last level. A maxScaleRatio of 4 gives 0.25; with 0 it is derived from the
  // sizes, so a template of 160 × 160 pixels in a 640 × 480 image gives min(0.333, 0.25) = 0.25.
  float smallest;
  if (maxScaleRatio != 0.0f) {
    smallest = 1.0f / maxScaleRatio;
  } else {
    smallest = std::min(static_cast<float>(container.getTemplateHeightInPixels()) / static_cast<float>(imageHeight),
                        static_cast<float>(container.getTemplateWidthInPixels()) / static_cast<float>(imageWidth));
  }
  const float cell = static_cast<float>(container.getCellSize());
  float sizeStep = 1.0f;
  float factorStep = 0.0f;
  // A single level needs no steps, and the test keeps levels - 1 from being zero. With cell 7,
  // smallest 0.25 and 4 levels, sizeStep is (28 - 7) / 3 = 7 and factorStep is 0.25. For methods
  // other than 1, sizeStep stays 1.
  if (levels >= 2) {
    if (scaleMethod == 1) sizeStep = (cell / smallest - cell) / static_cast<float>(levels - 1);
    factorStep = (1.0f - smallest) / static_cast<float>(levels - 1);
  }

  std::vector<std::shared_ptr<DOTDescriptorsImage>> pyramid;
  if (levels < 1) return pyramid;
  const int borderX = static_cast<int>(container.getTemplateWidth() / 2);
  const int borderY = static_cast<int>(container.getTemplateHeight() / 2);
  const float threshold = static_cast<float>(gradientThreshold) / 255.0f;
  int region = static_cast<int>(container.getCellSize());
  float factor = 1.0f;
  for (int level = 0; level < levels; ++level) {
    // Uses the region and factor worked out at the end of the previous pass; level 0 uses the
    // starting values.
    pyramid.push_back(std::make_shared<DOTDescriptorsImage>(gradients.magnitude, gradients.direction, region, 1,
                                                            borderX, borderY, threshold, factor));
    // With the numbers above, method 0 spaces the factors evenly (1, 0.75, 0.5, 0.25, regions 7,
    // 9, 14, 28), while method 1 spaces the regions evenly (7, 14, 21, 28). The values computed
    // after the last level are not used; there method 0 can reach factor 0, which toRegion turns
    // into -1.
    if (scaleMethod == 0) {
      factor -= factorStep;
      region = toRegion(cell / factor);
    } else {
      const float size = static_cast<float>(level + 1) * sizeStep + cell;
      factor = cell / size;
      region = toRegion(size);
    }
  }
  return pyramid;
}

// Only the front of each list is read, so the lists must be sorted best first. Without a positive
// score the result is a default-constructed candidate.
DotCandidate getBestCandidate(const DOTHypothesesContainer& hypotheses) {
  DotCandidate best;
  int bestScore = 0;
  for (const DotCandidateContainer& level : hypotheses) {
    const DotCandidate* levelBest = nullptr;
    int levelScore = 0;
    for (const DotCandidateList& list : level) {
      if (list.size() == 0) continue;
      const DotCandidate& front = list.front();
      if (front.score > levelScore) {
        levelScore = front.score;
        levelBest = &front;
      }
    }
    if (levelBest && levelScore > bestScore) {
      bestScore = levelScore;
      best = *levelBest;
    }
  }
  return best;
}

// Null containers are skipped but still count in frameIndex, so that getBestPoses finds the model
// transform at the same index.
std::vector<ScoredPose> collectCandidates(const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses) {
  std::vector<ScoredPose> poses;
  for (std::size_t i = 0; i < hypotheses.size(); ++i) {
    if (!hypotheses[i]) continue;
    for (const DotCandidateContainer& level : *hypotheses[i])
      for (const DotCandidateList& list : level)
        for (const DotCandidate& candidate : list)
          poses.push_back(ScoredPose{candidate.pose, static_cast<int>(i), candidate.score});
  }
  return poses;
}

std::vector<EuclideanTransform> getBestPoses(const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses,
                                             const std::vector<const EuclideanTransform*>& modelTransforms,
                                             std::size_t count) {
  std::vector<ScoredPose> poses = collectCandidates(hypotheses);
  const std::size_t k = std::min(count, poses.size());
  // Moves the k highest scores to the front without sorting them, so the returned poses are in no
  // particular order. For k = 1 the front is the best one, which getBestPose relies on.
  std::nth_element(poses.begin(), poses.begin() + static_cast<std::ptrdiff_t>(k), poses.end(),
                   [](const ScoredPose& a, const ScoredPose& b) { return a.score > b.score; });
  std::vector<EuclideanTransform> result;
  result.reserve(k);
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t index = static_cast<std::size_t>(poses[i].frameIndex);
    // Checked just for the selected candidates; a missing transform for a container that
    // contributes none of them does not throw.
    if (index >= modelTransforms.size() || !modelTransforms[index])
      throw InternalError("DOTHelper::getBestPoses: no model transform for hypotheses " + std::to_string(index));
    result.push_back(modelTransforms[index]->inverse() * poses[i].pose);
  }
  return result;
}

EuclideanTransform getBestPose(const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses,
                               const std::vector<const EuclideanTransform*>& modelTransforms) {
  const std::vector<EuclideanTransform> best = getBestPoses(hypotheses, modelTransforms, 1);
  if (best.empty())
    return EuclideanTransform(OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.0), OXM::Math::QuaternionT<double>(), false);
  return best.front();
}

}  // namespace KRV::DOTHelper
