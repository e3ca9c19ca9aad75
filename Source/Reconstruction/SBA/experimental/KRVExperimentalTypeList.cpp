/*
 * Appends the descriptors of the marker bundle-adjustment, key-frame tagging and stereo
 * calibration actions to the caller's list, each under its own class name and with the string
 * "Action"; existing entries stay.
 */
#include "experimental/KRVExperimentalTypeList.h"

#include "experimental/KRVSFHMarkerBundleAdjustAction.h"
#include "experimental/KRVSFHMarkerKeyFrameTaggingAction.h"
#include "experimental/KRVSFHStereoCalibrationAction.h"

namespace KRV::TypeList {

void appendExperimentalTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<SFHMarkerBundleAdjustAction>("SFHMarkerBundleAdjustAction", "Action"));
  list.push_back(makeTypeDescriptor<SFHMarkerKeyFrameTaggingAction>("SFHMarkerKeyFrameTaggingAction", "Action"));
  list.push_back(makeTypeDescriptor<SFHStereoCalibrationAction>("SFHStereoCalibrationAction", "Action"));
}

}  // namespace KRV::TypeList
