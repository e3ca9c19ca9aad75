/*
 * Fetches an image from the data set and writes a copy, reduced if needed, to a second entry of
 * the same type. The init step creates the output early when the input already exists, while apply
 * fetches or creates it again and so does not depend on that.
 */
#include "ImageProcessing/KRVSmartImageResizeAction.h"

#include "Base/KRVException.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV {

SmartImageResizeAction::SmartImageResizeAction() {
  initKey(0, "", "Image to resize, in", KeyIn, "");
  initKey(1, "ImageResized", "Resized image, out", KeyOut, "");
  // The attributes receive the addresses of the members that apply reads.
  getAttributes().addPointerAttribute<uint32_t>("MaxRes", &maxRes_,
                                                "max(w,h) must be greater than this value before scaling");
  getAttributes().addPointerAttribute<bool>("DontDownsample", &dontDownsample_, "Disable scaling");
}

bool SmartImageResizeAction::init(const ActionScope& scope) {
  DataSet& set = *scope.dataSet;
  // A missing input is no error at this stage; apply is the one that throws for it.
  if (auto input = set.get<Image>(getKey(0))) set.getOrCreateOfSameType(getKey(1), *input);
  return true;
}

bool SmartImageResizeAction::apply(const ActionScope& scope) {
  DataSet& set = *scope.dataSet;
  auto input = set.getOrThrow<Image>(getKey(0));
  auto output = std::dynamic_pointer_cast<Image>(set.getOrCreateOfSameType(getKey(1), *input));
  if (!output) throw InternalError("Every image should derive from Image");
  // Tested before MaxRes, so a maximum of 0 is accepted as long as scaling is disabled.
  if (dontDownsample_) {
    ImageFunctions::copyImage(*input, *output);
    return true;
  }
  // A maximum of 0 would divide by zero for an empty image and ask for an
  // empty output for any other.
  if (maxRes_ == 0) throw InternalError("SmartImageResizeAction: MaxRes must be greater than 0");
  ImageHelper::resizeToMaxSize(*input, *output, maxRes_);
  return true;
}

}  // namespace KRV
