/*
 * Builds, copies and clones an image with its calibration; clone() goes through the copy
 * constructor, so both objects share one image.
 */
#include "DataBases/KRVCalibratedImage.h"

namespace KRV {

CalibratedImage::CalibratedImage() = default;

CalibratedImage::CalibratedImage(std::shared_ptr<Image> img, const IntrinsicData& intrinsicData,
                                 const ExtrinsicData& transform) {
  image = std::move(img);
  intrinsic = intrinsicData;
  imageFromDeviceTransform = transform;
}

// DataBase(other) takes nothing from its source, so a copy starts without a name and with time
// stamp 0.
CalibratedImage::CalibratedImage(const CalibratedImage& other)
    : DataBase(other), image(other.image), intrinsic(other.intrinsic),
      imageFromDeviceTransform(other.imageFromDeviceTransform) {}

CalibratedImage::~CalibratedImage() = default;

CalibratedImage* CalibratedImage::clone() const { return new CalibratedImage(*this); }

}  // namespace KRV
