/*
 * Reports the two failures the item templates meet: a typed access whose class check or cast
 * fails, and an attached object whose clone() gives null.
 */
#include "SparseFrameHistory/KRVSFHContainerItem.h"

#include <iostream>

#include "Base/KRVLog.h"

namespace KRV {

void logCastingFailure() { KRV_LOG(LOG_ERROR, "Source/SparseFrameHistory/KRVMultiTypeMap", "Casting failure\n"); }

// addData() calls this and returns before its erase, so data already stored under the key stays.
void reportMissingClone(const DataBase& object) {
  const std::string name = object.getType().getName();
  KRV_LOG(LOG_WARNING, "Source/SparseFrameHistory/KRVSFHContainerItem",
          "clone()-method for %s not implemented. Database-object NOT added to SparseFrameHistory!\n", name.c_str());
  std::cout << "clone()-method for " << name << " not implemented. Database-object not added to SparseFrameHistory!"
            << std::endl;
}

}  // namespace KRV
