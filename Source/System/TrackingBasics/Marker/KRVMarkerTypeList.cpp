/*
 * Appends one descriptor per marker data type and marker action to the list its caller passes in,
 * pairing the C++ type with its name and the name of its base as text. Entries already there stay,
 * so a second call on the same list would add them again.
 */
#include "Marker/KRVMarkerTypeList.h"

#include "Marker/KRVAdapter.h"
#include "Marker/KRVCollectAlignedMarkersAction.h"
#include "Marker/KRVMarker.h"
#include "Marker/KRVMarkerLocalPoseAction.h"
#include "Marker/KRVMarkerPoseRansacAction.h"
#include "Marker/KRVMarkersToCorrespondenciesAction.h"

namespace KRV::TypeList {

void appendMarkerTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<Marker>("Marker", "DataBase"));
  list.push_back(makeTypeDescriptor<Adapter>("Adapter", "DataBase"));
  list.push_back(makeTypeDescriptor<CollectAlignedMarkersAction>("CollectAlignedMarkersAction", "Action"));
  list.push_back(makeTypeDescriptor<MarkerLocalPoseAction>("MarkerLocalPoseAction", "Action"));
  list.push_back(makeTypeDescriptor<MarkerPoseRansacAction>("MarkerPoseRansacAction", "Action"));
  list.push_back(makeTypeDescriptor<MarkersToCorrespondenciesAction>("MarkersToCorrespondenciesAction", "Action"));
}

}  // namespace KRV::TypeList
