/*
 * Appends one descriptor for each of seven tracker types to the end of the caller's list. Nothing
 * checks for entries already there, so a second call on the same list adds all seven again.
 */
#include "DOTTracker/KRVDOTTrackerTypeList.h"

#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DOTTracker/KRVDOTemplate.h"
#include "DOTTracker/KRVDotCandidate.h"
#include "DOTTracker/KRVInitDataModel.h"

namespace KRV::TypeList {

void appendDOTTrackerTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<DOTemplate>("DOTemplate", "DataBase"));
  list.push_back(makeTypeDescriptor<DOTDataModel>("DOTDataModel", "DataBase"));
  list.push_back(makeTypeDescriptor<DotCandidateContainer>("DotCandidateContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<DOTHypothesesContainer>("DOTHypothesesContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<DOTTemplateContainer>("DOTTemplateContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<InitDataModel>("InitDataModel", "DataBase"));
  // The one entry here whose second string is not "DataBase".
  list.push_back(makeTypeDescriptor<DotCandidateList>("DotCandidateList", "Undefined"));
}

}  // namespace KRV::TypeList
