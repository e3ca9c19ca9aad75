/*
 * Turns gradient images into templates and puts them into a container. The apply call computes the
 * gradients under the container's write lock, then either lets the container learn at the middle
 * of an area or builds one template per given point and clusters afterwards. The static functions
 * work on gradients the caller supplies and take no lock. The scratch image and the gradients
 * belong to the trainer and are reused from call to call, so two apply calls on one trainer must
 * not overlap, even for different containers.
 */
#include "DOTTracker/KRVDOTTrainer.h"

#include <algorithm>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTHelper.h"

namespace KRV {
namespace {
constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTTrainer";
constexpr uint32_t kCellSize = 7;
// The DOTemplate constructor throws for any count other than 8.
constexpr uint32_t kBins = 8;
}  // namespace

DOTCenterPoints::~DOTCenterPoints() = default;

DOTTrainer::DOTTrainer() = default;
DOTTrainer::~DOTTrainer() = default;

// computeTemplate throws InternalError when the patch around the centre leaves the gradient
// images, so the centre needs that much margin.
std::shared_ptr<DOTemplate> DOTTrainer::createTemplate(uint32_t gridWidth, uint32_t gridHeight, int classNr,
                                                       const GradientImages& gradients, const Camera& camera,
                                                       const Point& center, bool useReliabilityFlag, float depth,
                                                       float threshold) {
  auto result = std::make_shared<DOTemplate>(gridWidth, gridHeight, kCellSize, kBins);
  result->setDepth(depth);
  result->computeTemplate(gradients.magnitude, gradients.direction, center, classNr, camera, useReliabilityFlag,
                          threshold);
  return result;
}

void DOTTrainer::createWithCenterPoints(DOTTemplateContainer& container, const GradientImages& gradients,
                                        const std::vector<Vector2>& centers, const std::vector<float>& depths,
                                        const Camera& camera, int classNr, bool useReliabilityFlag,
                                        float threshold) {
  // A centre is usable when the whole template view around it lies in the image.
  const double half = static_cast<double>(std::max(container.getRenderWidth(), container.getRenderHeight()) / 2);
  const double width = static_cast<double>(gradients.magnitude.getWidth());
  const double height = static_cast<double>(gradients.magnitude.getHeight());
  // The larger view side sets the margin on both axes: a 160 × 120 view in a 640 × 480 image
  // allows x from 80 to 559 and y from 80 to 399. The sizes are doubles, so an image smaller than
  // the margin gives negative limits instead of wrapping around.
  const BoundingBox allowed(half, width - 1.0 - half, half, height - 1.0 - half);
  const bool withDepths = depths.size() == centers.size();

  for (std::size_t i = 0; i < centers.size(); ++i) {
    const Point center(centers[i][0], centers[i][1], 0.0, 1.0);
    if (!allowed.contains(center)) {
      KRV_LOG(LOG_WARNING, kSource, "DOTTrainer::createWithCenterPoints: ROI is outside the image \n");
      continue;
    }
    auto candidate = std::make_shared<DOTemplate>(22, 22, kCellSize, kBins);
    if (withDepths) candidate->setDepth(depths[i]);
    if (candidate->computeTemplate(gradients.magnitude, gradients.direction, center, classNr, camera,
                                   useReliabilityFlag, threshold))
      container.addTemplate(candidate, true);
  }
}

void DOTTrainer::apply(const Image& image, const Camera& camera, const BoundingBox& centerArea,
                       const std::shared_ptr<const DOTCenterPoints>& centerSource, DOTTemplateContainer& container) {
  if (image.getWidth() < container.getRenderWidth() || image.getHeight() < container.getRenderHeight()) {
    KRV_LOG(LOG_WARNING, kSource, "DOTTrainer::apply: Image too small to generate dots from.\n");
    return;
  }
  DataBase::ScopedWriteLock lock(container);
  container.setHasBinaryImage(hasBinaryImage);
  container.setUseReliabilityFlag(useReliabilityFlag);

  // The scratch image of the smoothing has the input's pixel type; it is kept for later calls.
  if (!workImage) {
    std::unique_ptr<Base> created = image.getType().create();
    auto* asImage = dynamic_cast<Image*>(created.get());
    if (asImage == nullptr) throw InternalError("DOTTrainer::apply: the image type cannot be created");
    // The cast is tested first, so on failure `created` still owns the object and frees it.
    created.release();
    workImage.reset(asImage);
  }
  DOTHelper::preprocessInputImage(image, static_cast<unsigned>(gradientThreshold), gradients, *workImage);

  if (!centerSource) {
    learnAtCenter(container, gradients, camera, centerArea);
  } else {
    // No depths are passed, so these templates keep their initial depth. The default threshold of
    // 14 becomes 14 / 255 ≈ 0.055 here.
    createWithCenterPoints(container, gradients, centerSource->points, {}, camera, classNr, useReliabilityFlag,
                           static_cast<float>(gradientThreshold / 255.0));
    container.cluster(4);
  }
}

// Takes no lock itself, so a direct caller has to hold the container's write lock as apply does.
void DOTTrainer::learnAtCenter(DOTTemplateContainer& container, const GradientImages& gradientImages,
                               const Camera& camera, const BoundingBox& centerArea) const {
  if (!gradientImages.magnitude.isInside(centerArea, 0) || !camera.getExtrinsicData().isValid()) return;
  const Point center = centerArea.center();
  container.learnTemplate(gradientImages, Point(center.getX(), center.getY(), 0.0, 1.0), classNr, camera,
                          skipClustering, static_cast<float>(gradientThreshold / 255.0));
}

}  // namespace KRV
