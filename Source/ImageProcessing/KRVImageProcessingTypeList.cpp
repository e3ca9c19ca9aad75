/*
 * Appends descriptors for three image-processing actions to a caller's list, each built from the
 * class itself and its name as text.
 */
#include "ImageProcessing/KRVImageProcessingTypeList.h"

#include "ImageProcessing/KRVAdaptIntrinsicDataToImageAction.h"
#include "ImageProcessing/KRVImageCropToFitFovAction.h"
#include "ImageProcessing/KRVSmartImageResizeAction.h"

namespace KRV::TypeList {

// Existing entries stay, and a second call on the same list would add the three again.
void appendImageProcessingTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<AdaptIntrinsicDataToImageAction>("AdaptIntrinsicDataToImageAction", "Action"));
  list.push_back(makeTypeDescriptor<ImageCropToFitFovAction>("ImageCropToFitFovAction", "Action"));
  list.push_back(makeTypeDescriptor<SmartImageResizeAction>("SmartImageResizeAction", "Action"));
}

}  // namespace KRV::TypeList
