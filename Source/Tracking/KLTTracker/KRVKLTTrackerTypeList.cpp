/*
 * Pushes three descriptors onto the end of the caller's list in a fixed order, without checking
 * whether the list already holds them.
 */
#include "KLTTracker/KRVKLTTrackerTypeList.h"

#include "KLTTracker/KRVKLTModel.h"

namespace KRV::TypeList {

void appendKLTTrackerTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<KLTCorrespondency>("KLTCorrespondency", "Undefined"));
  list.push_back(makeTypeDescriptor<KLTCorrespondencyContainer>("KLTCorrespondencyContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<KLTModel>("KLTModel", "DataBase"));
}

}  // namespace KRV::TypeList
