/*
 * Appends the descriptors of the frame history and of its frame, entity feature and relation
 * feature classes to a list the caller owns. Each entry ties a C++ class to the name and category
 * it is known by. Existing entries stay as they are, and nothing checks for duplicates, so a
 * second call with the same list adds every entry again.
 */
#include "SparseFrameHistory/KRVSparseFrameHistoryTypeList.h"

#include "SparseFrameHistory/KRVSFHEntityFeature.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSFHRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV::TypeList {

void appendSparseFrameHistoryTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<SparseFrameHistory>("SparseFrameHistory", "DataBase"));
  // The item classes share the category "Undefined", which is also what the history's XML reader
  // assumes for an element without a category.
  list.push_back(makeTypeDescriptor<SFHFrame>("SFHFrame", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHEntityFeature>("SFHEntityFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHPointEntityFeature>("SFHPointEntityFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHHomgPointEntityFeature>("SFHHomgPointEntityFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHHomgPointCovEntityFeature>("SFHHomgPointCovEntityFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHMarkerEntityFeature>("SFHMarkerEntityFeature", "Undefined"));
  // The registered name differs from the class name here, so a lookup by name has to use
  // "SFHEFTAdapter".
  list.push_back(makeTypeDescriptor<SFHAdapterEntityFeature>("SFHEFTAdapter", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHRelationFeature>("SFHRelationFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHPointRelationFeature>("SFHPointRelationFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHHomgPointRelationFeature>("SFHHomgPointRelationFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHHomgPointCovRelationFeature>("SFHHomgPointCovRelationFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHMarkerRelationFeature>("SFHMarkerRelationFeature", "Undefined"));
  list.push_back(makeTypeDescriptor<SFHAdapterRelationFeature>("SFHAdapterRelationFeature", "Undefined"));
}

}  // namespace KRV::TypeList
