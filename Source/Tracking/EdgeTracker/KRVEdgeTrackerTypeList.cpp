/*
 * Builds one descriptor for each creatable type of the edge-tracking layer, pairing the C++ type
 * with its name string and a category string, and appends them to the caller's list.
 */
#include "EdgeTracker/KRVEdgeTrackerTypeList.h"

#include "Actions/KRVDataBaseCopyAction.h"
#include "EdgeTracker/KRVDrawGeometryContainerIntoImageAction.h"
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"

namespace KRV::TypeList {

// Entries already in the list are kept, and a second call appends the same three again.
void appendEdgeTrackerTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<EdgeTrackingValidationResult>("EdgeTrackingValidationResult", "DataBase"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<EdgeTrackingValidationResult>>(
      "DataBaseCopyActionT__EdgeTrackingValidationResult", "Action"));
  list.push_back(makeTypeDescriptor<DrawGeometryContainerIntoImageAction>("DrawGeometryContainerIntoImageAction",
                                                                          "Action"));
}

}  // namespace KRV::TypeList
