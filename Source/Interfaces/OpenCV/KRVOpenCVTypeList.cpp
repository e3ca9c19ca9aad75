#include "OpenCV/KRVOpenCVTypeList.h"

#include "OpenCV/KRVImageUndistortActionOCV.h"

namespace KRV::TypeList {

void appendOpenCVTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<ImageUndistortActionOCV>("ImageUndistortActionOCV", "Action"));
}

}  // namespace KRV::TypeList
