/*
 * Appends the four creatable ChArUco classes to the caller's type list, board and cube as
 * "DataBase" entries, detection and drawing as "Action" entries.
 */
#include "ChArUco/KRVChArUcoTypeList.h"

#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoBoardDetectAction.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCharucoCubeImageDrawer.h"

namespace KRV::TypeList {

// Existing entries stay, as this only adds at the end.
void appendChArUcoTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<CharucoBoard>("CharucoBoard", "DataBase"));
  list.push_back(makeTypeDescriptor<CharucoCube>("CharucoCube", "DataBase"));
  list.push_back(makeTypeDescriptor<CharucoBoardDetectAction>("CharucoBoardDetectAction", "Action"));
  list.push_back(makeTypeDescriptor<CharucoCubeImageDrawer>("CharucoCubeImageDrawer", "Action"));
}

}  // namespace KRV::TypeList
