#include "Actions/KRVDataBaseCopyAction.h"

#include "Base/KRVLog.h"

namespace KRV::DataBaseCopyDetail {

void logSourceMissing(const std::string& key) {
  KRV_LOG(LOG_ERROR, "Source/System/Actions/KRVDataBaseCopyAction",
          "DataBaseCopyActionT: Input DataBase object ('%s') not found in DataSet\n", key.c_str());
}

}  // namespace KRV::DataBaseCopyDetail
