// The built-in type table: the type lists of every layer, lowest layer first.
#include "Base/KRVTypeFactory.h"

#include "Math/KRVMathTypeList.h"
#include "DataBases/KRVDataBasesTypeList.h"
#include "Geometry/KRVGeometryTypeList.h"
#include "Actions/KRVActionsTypeList.h"
#include "OpenCV/KRVOpenCVTypeList.h"
#include "ImageProcessing/KRVImageProcessingTypeList.h"
#include "ApplicationFramework/KRVApplicationFrameworkTypeList.h"
#include "Apple/KRVAppleTypeList.h"
#include "TrackingFramework/KRVTrackingFrameworkTypeList.h"
#include "Marker/KRVMarkerTypeList.h"
#include "SparseFrameHistory/KRVSparseFrameHistoryTypeList.h"
#include "Actions/KRVSFHActionsTypeList.h"
#include "experimental/KRVExperimentalTypeList.h"
#include "ChArUco/KRVChArUcoTypeList.h"
#include "QR/KRVQRTypeList.h"
#include "KLTTracker/KRVKLTTrackerTypeList.h"
#include "EdgeTracker/KRVEdgeTrackerTypeList.h"
#include "DOTTracker/KRVDOTTrackerTypeList.h"
#include "Devices/KRVDevicesTypeList.h"
#include "Trackers/KRVTrackersTypeList.h"

namespace KRV::TypeFactory::Detail {

// Passes one vector through the append function of each layer in turn, so an entry's index follows
// from the order of the calls here and from what each layer adds. The list starts empty on each
// call and is returned by value, so a caller owns its copy and can change it freely. The type
// table tests compare two results index by index, so an append function must add its entries in
// the same order each time.
std::vector<TypeDescriptor> makeInitList() {
  std::vector<TypeDescriptor> list;
  // A new layer needs its include above and its own call here. This function doesn't filter
  // duplicates, so a name or class appended by two layers ends up in the list twice.
  TypeList::appendMathTypes(list);
  TypeList::appendDataBasesTypes(list);
  TypeList::appendGeometryTypes(list);
  TypeList::appendActionsTypes(list);
  TypeList::appendOpenCVTypes(list);
  TypeList::appendImageProcessingTypes(list);
  TypeList::appendApplicationFrameworkTypes(list);
  TypeList::appendAppleTypes(list);
  TypeList::appendTrackingFrameworkTypes(list);
  TypeList::appendMarkerTypes(list);
  TypeList::appendSparseFrameHistoryTypes(list);
  TypeList::appendSFHActionsTypes(list);
  TypeList::appendExperimentalTypes(list);
  TypeList::appendChArUcoTypes(list);
  TypeList::appendQRTypes(list);
  TypeList::appendKLTTrackerTypes(list);
  TypeList::appendEdgeTrackerTypes(list);
  TypeList::appendDOTTrackerTypes(list);
  TypeList::appendDevicesTypes(list);
  TypeList::appendTrackersTypes(list);
  return list;
}

}  // namespace KRV::TypeFactory::Detail
