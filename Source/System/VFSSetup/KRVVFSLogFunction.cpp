#include "VFSSetup/KRVVFSLogFunction.h"

#include "Base/KRVLog.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/System/FileIO/KRVVFSLogFunction";
}

void vfsLogFunction(int32_t level, const VFS::SourceLocation*, const char* message, void*) noexcept {
  LogLevel sdkLevel;
  switch (level) {
    case 1: sdkLevel = LOG_ERROR; break;
    case 2: sdkLevel = LOG_WARNING; break;
    case 3:
    case 4: sdkLevel = LOG_DEBUG; break;
    default: return;
  }
  try {
    KRV_LOG(sdkLevel, kSource, "VFS: %s", message ? message : "");
  } catch (...) {
    // A failing logger must not unwind into the VFS library.
  }
}

}  // namespace KRV
