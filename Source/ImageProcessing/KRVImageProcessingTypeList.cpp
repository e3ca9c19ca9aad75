#include "ImageProcessing/KRVImageProcessingTypeList.h"

#include "ImageProcessing/KRVImageCropToFitFovAction.h"

namespace KRV::TypeList {

void appendImageProcessingTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<ImageCropToFitFovAction>("ImageCropToFitFovAction", "Action"));
}

}  // namespace KRV::TypeList
