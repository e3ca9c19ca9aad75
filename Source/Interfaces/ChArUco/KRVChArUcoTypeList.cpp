#include "ChArUco/KRVChArUcoTypeList.h"

#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoBoardDetectAction.h"

namespace KRV::TypeList {

void appendChArUcoTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<CharucoBoard>("CharucoBoard", "DataBase"));
  list.push_back(makeTypeDescriptor<CharucoBoardDetectAction>("CharucoBoardDetectAction", "Action"));
}

}  // namespace KRV::TypeList
