#pragma once

// Calibrated image handles: an image with the intrinsics it was taken with and
// its image-from-device transform. Each getter returns a new owning handle:
// the image is shared (writes through the image handle reach the calibrated
// image), intrinsics and transform are copies.

#include <memory>

#include "DataBases/KRVCalibratedImage.h"
#include "Handles/kwDataBaseWrapper.h"
#include "Handles/kwExtrinsicDataWrapper.h"
#include "Handles/kwImageWrapper.h"
#include "Handles/kwIntrinsicDataWrapper.h"

namespace KRV {
namespace kwSDK {

namespace detail {
inline constexpr const char* kCalibratedImageWrapperSource = "Source/kwSDK/kwCalibratedImageWrapper";
}

template <typename Wrapping>
class CalibratedImageWrapper
    : public DataBaseWrapperBase<CalibratedImageWrapperInterface, CalibratedImage, Wrapping> {
 public:
  explicit CalibratedImageWrapper(const std::shared_ptr<CalibratedImage>& calibratedImage)
      : DataBaseWrapperBase<CalibratedImageWrapperInterface, CalibratedImage, Wrapping>(calibratedImage) {}

  CalibratedImageWrapperInterface* clone() const override {
    std::shared_ptr<CalibratedImage> copy =
        detail::cloneObject(this->lock(), detail::kCalibratedImageWrapperSource);
    return copy ? new CalibratedImageWrapper<SharedPtrWrapping>(copy) : nullptr;
  }

  ImageWrapperInterface* getImage() const override {
    std::shared_ptr<CalibratedImage> o = object();
    if (!o) return nullptr;
    std::shared_ptr<Image> image = o->getImage();
    if (!image) {
      KRV_LOG(LOG_WARNING, detail::kCalibratedImageWrapperSource, "Image not valid\n");
      return nullptr;
    }
    return makeImageWrapper(image);
  }

  IntrinsicDataWrapperInterface* getIntrinsicData() const override {
    std::shared_ptr<CalibratedImage> o = object();
    if (!o) return nullptr;
    return new IntrinsicDataWrapper<SharedPtrWrapping>(std::make_shared<IntrinsicDataPerspective>(o->getIntrinsic()));
  }

  ExtrinsicDataWrapperInterface* getImageFromDeviceTransform() const override {
    std::shared_ptr<CalibratedImage> o = object();
    if (!o) return nullptr;
    return new ExtrinsicDataWrapper<SharedPtrWrapping>(
        std::make_shared<ExtrinsicData>(o->getImageFromDeviceTransform()));
  }

 private:
  std::shared_ptr<CalibratedImage> object() const {
    std::shared_ptr<CalibratedImage> o = this->lock();
    if (!o) KRV_LOG(LOG_WARNING, detail::kCalibratedImageWrapperSource, "CalibratedImage pointer not valid\n");
    return o;
  }
};

}  // namespace kwSDK
}  // namespace KRV
