#pragma once

// Learns dominant-orientation templates from gradient images into a template
// container: one template of a rendered view at a given centre (the template
// generator), one template per given image point (the corner templates) and
// one template from a camera image of the running tracker at the centre of an
// image area (learning while tracking, on a background task).

#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DOTTracker/KRVDOTemplate.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVDataBase.h"
#include "DataBases/KRVImage.h"
#include "Geometry/KRVBoundingBox.h"
#include "Geometry/KRVPoint.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "Math/OXMVectorF.h"

namespace KRV {

/// Image points (x, y in pixels) at which `DOTTrainer::apply` learns one template each.
class KW_EXPORT DOTCenterPoints : public DataBase {
 public:
  using Vector2 = OXM::Math::VectorF<double, 2>;

  DOTCenterPoints() = default;
  explicit DOTCenterPoints(std::vector<Vector2> values) : points(std::move(values)) {}
  ~DOTCenterPoints() override;

  std::vector<Vector2> points;
};

class KW_EXPORT DOTTrainer {
 public:
  using Vector2 = DOTCenterPoints::Vector2;

  DOTTrainer();
  virtual ~DOTTrainer();
  DOTTrainer(const DOTTrainer&) = delete;
  DOTTrainer& operator=(const DOTTrainer&) = delete;

  /// A new template (gridWidth × gridHeight cells of 7 pixels, 8 bins) with the
  /// given depth, computed from the gradients at `center`. It is returned
  /// whatever the computation gave; the caller tests isValid().
  static std::shared_ptr<DOTemplate> createTemplate(uint32_t gridWidth, uint32_t gridHeight, int classNr,
                                                    const GradientImages& gradients, const Camera& camera,
                                                    const Point& center, bool useReliabilityFlag, float depth,
                                                    float threshold);

  /// One 22 × 22 template per centre whose template view lies inside the
  /// gradient images (others are skipped with a warning); the valid ones are
  /// added to the container, which is not clustered. Depths are used only
  /// when there is one per centre.
  static void createWithCenterPoints(DOTTemplateContainer& container, const GradientImages& gradients,
                                     const std::vector<Vector2>& centers, const std::vector<float>& depths,
                                     const Camera& camera, int classNr, bool useReliabilityFlag, float threshold);

  /// Learns from a camera image under the container's write lock: without
  /// centre points one template at the midpoint of `centerArea`, otherwise one
  /// per point followed by a clustering. An image smaller than the
  /// container's template view is skipped with a warning.
  void apply(const Image& image, const Camera& camera, const BoundingBox& centerArea,
             const std::shared_ptr<const DOTCenterPoints>& centerSource, DOTTemplateContainer& container);

  /// The single-template path of apply: learns at the midpoint of
  /// `centerArea` when the area lies inside the gradient images and the
  /// camera pose is valid; otherwise nothing happens.
  void learnAtCenter(DOTTemplateContainer& container, const GradientImages& gradientImages, const Camera& camera,
                     const BoundingBox& centerArea) const;

  // Settings handed in by the owner; no operation of the trainer reads them.
  float settingsRatio = 0.83f;
  int settingsWidth = 22;
  int settingsHeight = 22;

  /// Class number of the templates learned by apply.
  int classNr = 0;
  /// Gradient threshold on the 0..255 scale (the template computation gets it divided by 255).
  int gradientThreshold = 14;
  bool hasBinaryImage = true;
  bool useReliabilityFlag = true;
  /// When set, apply does not re-cluster the container after each template.
  bool skipClustering = false;

 private:
  std::shared_ptr<Image> workImage;
  GradientImages gradients;
};

}  // namespace KRV
