/*
 * Appends a type descriptor for each frame history action to a list owned by the caller, which
 * makes these classes available to the type table under their names.
 */
#include "Actions/KRVSFHActionsTypeList.h"

#include "Actions/KRVClearSFHAction.h"
#include "Actions/KRVCorrespondencyContainerToSFHAction.h"
#include "Actions/KRVMarkerWorldToSFHAction.h"
#include "Actions/KRVSFHAddAdditionalDataAction.h"
#include "Actions/KRVSFHAddCameraAction.h"
#include "Actions/KRVSFHMarkerAlignAction.h"
#include "Actions/KRVSFHRemoveNonKeyFramesAction.h"

namespace KRV::TypeList {

// Entries go to the end and what the list already holds is kept, so a second call on the same list
// adds them all again. Each class is paired with its own name and the name "Action"; the entries
// stand in alphabetical order.
void appendSFHActionsTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<ClearSFHAction>("ClearSFHAction", "Action"));
  list.push_back(makeTypeDescriptor<CorrespondencyContainerToSFHAction>("CorrespondencyContainerToSFHAction", "Action"));
  list.push_back(makeTypeDescriptor<MarkerWorldToSFHAction>("MarkerWorldToSFHAction", "Action"));
  list.push_back(makeTypeDescriptor<SFHAddAdditionalDataAction>("SFHAddAdditionalDataAction", "Action"));
  list.push_back(
      makeTypeDescriptor<SFHAddAlternativeSolutionCameraAction>("SFHAddAlternativeSolutionCameraAction", "Action"));
  list.push_back(makeTypeDescriptor<SFHAddCameraAction>("SFHAddCameraAction", "Action"));
  list.push_back(makeTypeDescriptor<SFHMarkerAlignAction>("SFHMarkerAlignAction", "Action"));
  list.push_back(makeTypeDescriptor<SFHRemoveNonKeyFramesAction>("SFHRemoveNonKeyFramesAction", "Action"));
}

}  // namespace KRV::TypeList
