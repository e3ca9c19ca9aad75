#include "Trackers/KRVTrackersTypeList.h"

#include "Trackers/KRVEventTestTracker.h"

namespace KRV::TypeList {

void appendTrackersTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<EventTestTracker_v1>("EventTestTracker_v1", "PipelineInterface"));
}

}  // namespace KRV::TypeList
