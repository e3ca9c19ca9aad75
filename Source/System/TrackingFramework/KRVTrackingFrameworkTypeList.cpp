/*
 * Adds the tracking layer's types to a type table that the caller owns. Each entry ties a C++
 * type, given as template argument, to a name and a category string. Object models and containers
 * are filed under "DataBase", single correspondences and the covariance point under "Undefined",
 * and the processing steps under "Action". The function keeps no state of its own and only appends
 * to the list it is given.
 */
#include "TrackingFramework/KRVTrackingFrameworkTypeList.h"

#include "DataBases/KRVDataContainer.h"
#include "TrackingFramework/Base/KRVObjectModel.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"
#include "TrackingFramework/Correspondency/KRVCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPoint2Cov.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVRescaleCorrespondenciesAction.h"
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"
#include "TrackingFramework/PoseCalculation/KRVPoseIterAction.h"
#include "TrackingFramework/PoseCalculation/KRVPoseLMAction.h"
#include "TrackingFramework/PoseCalculation/KRVPosePlanarAction.h"

namespace KRV::TypeList {

// Entries already in the list stay in front and are not checked for duplicates, so a second call
// on the same list would add every entry again. A new type of this layer needs its own line here
// and its header above, since makeTypeDescriptor is instantiated with the type itself.
void appendTrackingFrameworkTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<ObjectModel>("ObjectModel", "DataBase"));
  list.push_back(makeTypeDescriptor<TrackedObject>("TrackedObject", "DataBase"));
  list.push_back(makeTypeDescriptor<World>("World", "DataBase"));
  list.push_back(makeTypeDescriptor<Match>("Match", "DataBase"));
  list.push_back(makeTypeDescriptor<Correspondency>("Correspondency", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPointsCorrespondency>("HomgPointsCorrespondency", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPointsCovCorrespondency>("HomgPointsCovCorrespondency", "Undefined"));
  list.push_back(makeTypeDescriptor<LineControlPointCorrespondency>("LineControlPointCorrespondency", "Undefined"));
  // The registered name is a free string and need not match the C++ name: here the trailing d is
  // dropped, while the data container of the same type further down keeps it. Code that looks
  // types up by name must use the string.
  list.push_back(makeTypeDescriptor<HomgPoint2Covd>("HomgPoint2Cov", "Undefined"));
  list.push_back(makeTypeDescriptor<CorrespondencyContainerT<Correspondency>>("CorrespondencyContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<CorrespondencyContainerT<HomgPointsCorrespondency>>(
      "HomgPointsCorrespondencyContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<CorrespondencyContainerT<HomgPointsCovCorrespondency>>(
      "HomgPointsCovCorrespondencyContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<LineControlPointCorrespondencyContainer>("LineControlPointCorrespondencyContainer",
                                                                            "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<HomgPoint2Covd>>("DataContainer__HomgPoint2Covd", "DataBase"));
  list.push_back(makeTypeDescriptor<RescaleCorrespondenciesAction>("RescaleCorrespondenciesAction", "Action"));
  list.push_back(makeTypeDescriptor<PointPoseAction>("PointPoseAction", "Action"));
  list.push_back(makeTypeDescriptor<PoseIterAction>("PoseIterAction", "Action"));
  list.push_back(makeTypeDescriptor<PosePlanarAction>("PosePlanarAction", "Action"));
  list.push_back(makeTypeDescriptor<PoseLMAction>("PoseLMAction", "Action"));
}

}  // namespace KRV::TypeList
