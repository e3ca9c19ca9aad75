/*
 * Builds the OpenCV layer's share of the type table: each call appends one descriptor per action
 * class, pairing the C++ type with its name string and the "Action" string, behind whatever the
 * caller's list already holds.
 */
#include "OpenCV/KRVOpenCVTypeList.h"

#include "OpenCV/KRVImageUndistortActionOCV.h"
#include "OpenCV/KRVOCVCornerRefinementAction.h"
#include "OpenCV/KRVOCVFindChessboardCornersAction.h"
#include "OpenCV/KRVOCVMarkerDetectAction.h"

namespace KRV::TypeList {

// Nothing is checked for duplicates, so a second call on the same list repeats the entries.
void appendOpenCVTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<ImageUndistortActionOCV>("ImageUndistortActionOCV", "Action"));
  list.push_back(makeTypeDescriptor<OCVCornerRefinementAction>("OCVCornerRefinementAction", "Action"));
  list.push_back(makeTypeDescriptor<OCVFindChessboardCornersAction>("OCVFindChessboardCornersAction", "Action"));
  list.push_back(makeTypeDescriptor<OCVMarkerDetectAction>("OCVMarkerDetectAction", "Action"));
}

}  // namespace KRV::TypeList
