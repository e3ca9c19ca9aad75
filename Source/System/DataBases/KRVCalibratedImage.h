#pragma once

// An image with what is needed to interpret it geometrically: its intrinsics
// and the transform from the device frame into the image's camera frame
// (image-from-device). Depth cameras publish their depth images this way.

#include <memory>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

class KW_EXPORT CalibratedImage : public DataBase {
 public:
  CalibratedImage();
  CalibratedImage(std::shared_ptr<Image> image, const IntrinsicData& intrinsic,
                  const ExtrinsicData& imageFromDeviceTransform);
  /// Shares the image; copies intrinsics and transform.
  CalibratedImage(const CalibratedImage& other);
  ~CalibratedImage() override;

  CalibratedImage* clone() const override;

  std::shared_ptr<Image> getImage() const { return image; }
  void setImage(std::shared_ptr<Image> value) { image = std::move(value); }
  IntrinsicData getIntrinsic() const { return intrinsic; }
  void setIntrinsic(const IntrinsicData& value) { intrinsic = value; }
  ExtrinsicData getImageFromDeviceTransform() const { return ExtrinsicData(imageFromDeviceTransform); }
  void setImageFromDeviceTransform(const ExtrinsicData& value) { imageFromDeviceTransform = value; }

 private:
  std::shared_ptr<Image> image;
  IntrinsicData intrinsic;
  ExtrinsicData imageFromDeviceTransform;
};

}  // namespace KRV
