#include "experimental/KRVExperimentalTypeList.h"

#include "experimental/KRVSFHMarkerBundleAdjustAction.h"
#include "experimental/KRVSFHMarkerKeyFrameTaggingAction.h"

namespace KRV::TypeList {

void appendExperimentalTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<SFHMarkerBundleAdjustAction>("SFHMarkerBundleAdjustAction", "Action"));
  list.push_back(makeTypeDescriptor<SFHMarkerKeyFrameTaggingAction>("SFHMarkerKeyFrameTaggingAction", "Action"));
}

}  // namespace KRV::TypeList
