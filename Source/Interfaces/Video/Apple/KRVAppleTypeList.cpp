/*
 * Appends the video source action's descriptor to the caller's list; calling twice adds it twice.
 */
#include "Apple/KRVAppleTypeList.h"

#include "Apple/KRVVideoSourceAppleAction.h"

namespace KRV::TypeList {

void appendAppleTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<VideoSourceAppleAction>("VideoSourceAppleAction", "Action"));
}

}  // namespace KRV::TypeList
