// The type table of the bundle-adjustment tests: the layers below and the
// layer's own actions.
#include <vector>

#include "Actions/KRVActionsTypeList.h"
#include "Actions/KRVSFHActionsTypeList.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/KRVDataBasesTypeList.h"
#include "Geometry/KRVGeometryTypeList.h"
#include "Marker/KRVMarkerTypeList.h"
#include "Math/KRVMathTypeList.h"
#include "SparseFrameHistory/KRVSparseFrameHistoryTypeList.h"
#include "TrackingFramework/KRVTrackingFrameworkTypeList.h"
#include "experimental/KRVExperimentalTypeList.h"

namespace KRV::TypeFactory::Detail {

// Builds the list of type descriptors by passing one vector through the append function of each
// layer in turn, from the math types through data bases, geometry, actions, tracking, markers and
// frame histories to the experimental types, so the returned list holds what those functions add
// and nothing else.
std::vector<TypeDescriptor> makeInitList() {
  std::vector<TypeDescriptor> list;
  TypeList::appendMathTypes(list);
  TypeList::appendDataBasesTypes(list);
  TypeList::appendGeometryTypes(list);
  TypeList::appendActionsTypes(list);
  TypeList::appendTrackingFrameworkTypes(list);
  TypeList::appendMarkerTypes(list);
  TypeList::appendSparseFrameHistoryTypes(list);
  TypeList::appendSparseFrameHistoryActionsTypes(list);
  TypeList::appendExperimentalTypes(list);
  return list;
}

}  // namespace KRV::TypeFactory::Detail
