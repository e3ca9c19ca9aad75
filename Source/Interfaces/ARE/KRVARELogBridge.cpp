#include "ARE/KRVARELogBridge.h"

#include "Base/KRVLog.h"

namespace KRV {

void areLogFunction(uint32_t level, const ARE::SourceLocation*, const char* message, void*) {
  // The engine is C-like code: nothing may escape into it.
  try {
    LogLevel sdkLevel;
    switch (level) {
      case 1: sdkLevel = LOG_ERROR; break;
      case 2: sdkLevel = LOG_WARNING; break;
      case 3: sdkLevel = LOG_DEBUG; break;
      default: return;
    }
    KRV_LOG(sdkLevel, "Source/Interfaces/ARE/KRVARELogBridge", "ARE: %s", message ? message : "");
  } catch (...) {
  }
}

}  // namespace KRV
