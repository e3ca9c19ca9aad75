#include "experimental/KRVExperimentalTypeList.h"

#include "experimental/KRVSFHMarkerBundleAdjustAction.h"

namespace KRV::TypeList {

void appendExperimentalTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<SFHMarkerBundleAdjustAction>("SFHMarkerBundleAdjustAction", "Action"));
}

}  // namespace KRV::TypeList
