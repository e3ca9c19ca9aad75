/*
 * Feeds one image and its intrinsics from the data set through the member undistorter and stores
 * both results back. Its lookup tables live as long as the action, so later calls to apply can
 * reuse them.
 */
#include "OpenCV/KRVImageUndistortActionOCV.h"

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"

namespace KRV {

ImageUndistortActionOCV::ImageUndistortActionOCV() {
  initKey(0, "ImageIn", "Image, in (RGB or Grey)", KeyIn, "");
  initKey(1, "IntrinsicsIn", "ImageDataPerspective in", KeyIn, "");
  initKey(2, "ImageOut", "Image out (RGB or Grey)", KeyOut, "");
  initKey(3, "IntrinsicsOut", "ImageDataPerspective out", KeyOut, "");
}

ImageUndistortActionOCV::~ImageUndistortActionOCV() = default;

bool ImageUndistortActionOCV::init(const ActionScope& scope) {
  apply(scope);
  return true;
}

bool ImageUndistortActionOCV::apply(const ActionScope& scope) {
  DataSet& set = *scope.dataSet;
  auto input = set.getOrThrow<Image>(getKey(0));
  // The output takes the input's concrete type because the undistorter refuses to resample between
  // different image types.
  auto output = std::dynamic_pointer_cast<Image>(set.getOrCreateOfSameType(getKey(2), *input));
  auto inputIntrinsics = set.getOrThrow<IntrinsicDataPerspective>(getKey(1));
  auto outputIntrinsics = set.getOrCreate<IntrinsicDataPerspective>(getKey(3));
  // Leaves before the undistorter runs, so an empty image is not checked for calibration or aspect
  // ratio either.
  if (input->getWidth() == 0 || input->getHeight() == 0) return true;
  IntrinsicData result;
  undistorter_.undistort(*input, inputIntrinsics->getIntrinsicData(), output.get(), result);
  *outputIntrinsics = result;
  return true;
}

}  // namespace KRV
