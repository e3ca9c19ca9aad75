/*
 * Appends the descriptors of three video-source actions and the V4L2 camera source to the type
 * table passed in by the caller, adding them at the end and leaving the entries already there
 * untouched.
 */
#include "ApplicationFramework/KRVApplicationFrameworkTypeList.h"

#include "ApplicationFramework/KRVVideoSourceAction.h"
#include "ApplicationFramework/KRVVideoV4L2.h"

namespace KRV::TypeList {

void appendApplicationFrameworkTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<VideoSourceAction_RGB>("VideoSourceAction_RGB", "Action"));
  list.push_back(makeTypeDescriptor<VideoSourceAction_RGBA>("VideoSourceAction_RGBA", "Action"));
  list.push_back(makeTypeDescriptor<VideoSourceAction_GREY>("VideoSourceAction_GREY", "Action"));
  list.push_back(makeTypeDescriptor<VideoV4L2>("VideoV4L2", "VideoBase"));
}

}  // namespace KRV::TypeList
