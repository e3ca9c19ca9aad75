/*
 * Logs the warning for skipped children in one ordinary function, shared by all DataContainer
 * instantiations.
 */
#include "DataBases/KRVDataContainer.h"

namespace KRV::DataContainerDetail {

void logUnexpectedTag(const std::string& name) {
  KRV_LOG(LOG_WARNING, "Source/System/DataBases/KRVDataContainer", "DataContainer<DataType>::read unexpected tag -%s-\n",
          name.c_str());
}

}  // namespace KRV::DataContainerDetail
