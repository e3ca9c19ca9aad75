#include "OpenCV/KRVOpenCVTypeList.h"

#include "OpenCV/KRVImageUndistortActionOCV.h"
#include "OpenCV/KRVOCVCornerRefinementAction.h"

namespace KRV::TypeList {

void appendOpenCVTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<ImageUndistortActionOCV>("ImageUndistortActionOCV", "Action"));
  list.push_back(makeTypeDescriptor<OCVCornerRefinementAction>("OCVCornerRefinementAction", "Action"));
}

}  // namespace KRV::TypeList
