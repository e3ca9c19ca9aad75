#pragma once

// A poster (a flat printed picture) prepared for tracking: the picture at its
// working size, its grey version and pyramid, its placement on a plane of the
// model frame, a virtual camera that sees it face-on and a KLT model seeded
// with persistent features on the picture. Construction rates the picture
// and adds a warning issue when it suits tracking poorly.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTModel.h"

namespace KRV {

class KW_EXPORT KLTPosterModel {
 public:
  /// Throws IssueException 350 (empty text, the URI as info) when the
  /// picture cannot be loaded.
  KLTPosterModel(const std::string& imageURI, uint32_t processingWidth, uint32_t gaussMaskSize,
                 const std::array<double, 3>& translation, const std::array<double, 3>& rotation,
                 InitIssueList& issues, float realWidth);

  /// Rebuilds the working images, the pyramid, the virtual camera and the
  /// KLT model from the loaded picture.
  void init();

  /// The model point of working-size pixel (u, v).
  std::array<double, 3> getModelPoint(double u, double v) const;
  /// Row-major 4 × 4 matrix taking (u, v, 0, 1) to the model point.
  std::array<double, 16> getPlaneToModelMatrix() const;

  ImageRGB* getProcessingImage() const { return processingImage_.get(); }
  ImageGREY* getGreyImage() const { return greyImage_.get(); }
  ImagePyramid* getPyramid() const { return posterPyramid_.get(); }
  KLTModel* getKLTModel() { return kltModel_.get(); }
  const KLTModel* getKLTModel() const { return kltModel_.get(); }
  float getQualityLevel() const { return qualityLevel_; }
  double getMetricScale() const { return metricScale_; }
  const Camera& getVirtualCamera() const { return camera_; }

 private:
  std::array<double, 9> rotationMatrix() const;

  std::shared_ptr<ImageRGB> posterImage_;
  std::shared_ptr<ImageRGB> processingImage_;
  std::shared_ptr<ImageGREY> greyImage_;
  std::shared_ptr<ImagePyramid> posterPyramid_;
  std::shared_ptr<KLTModel> kltModel_;
  std::array<double, 3> translation_;
  std::array<double, 3> rotation_;
  double metricScale_ = 1.0;
  float qualityLevel_ = -1.0f;
  float realWidth_;
  bool hasRealWidth_;
  int32_t processingWidth_;
  uint32_t gaussMaskSize_;
  Camera camera_;
};

}  // namespace KRV
