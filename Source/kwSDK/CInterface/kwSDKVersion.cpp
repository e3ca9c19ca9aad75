// Version queries and the bundle identifier of the C interface.
#include "ApplicationFramework/KRVPluginManager.h"
#include "kwSDK.h"
#include "Handles/kwSDKMacros.h"

namespace {

constexpr uint32_t kVersionMajor = 3;
constexpr uint32_t kVersionMinor = 2;
constexpr uint32_t kVersionRevision = 0;
constexpr const char* kVersionPostfix = "beta";
constexpr const char* kVersionString = "3.2.0-beta";
constexpr const char* kVersionTimestamp = "2024-04-05 17:53:53";

bool copyOut(const char* text, char* buffer, uint32_t size) {
  return KRV::kwSDK::guarded(false, [&] { return KRV::kwSDK::copyStringToBuffer(text, buffer, size); });
}

}  // namespace

extern "C" {

uint32_t kwGetVersionMajor(void) { return kVersionMajor; }
uint32_t kwGetVersionMinor(void) { return kVersionMinor; }
uint32_t kwGetVersionRevision(void) { return kVersionRevision; }

bool kwGetVersionPostfix(char* buffer, uint32_t size) { return copyOut(kVersionPostfix, buffer, size); }
bool kwGetVersionString(char* buffer, uint32_t size) { return copyOut(kVersionString, buffer, size); }
bool kwGetVersionHashString(char* buffer, uint32_t size) { 
  // The same value the plug-in manager compares plug-ins against.
  return KRV::kwSDK::guarded(false, [&] {
    return KRV::kwSDK::copyStringToBuffer(KRV::PluginManager::buildHash(), buffer, size);
  });
}
bool kwGetVersionTimestampString(char* buffer, uint32_t size) { return copyOut(kVersionTimestamp, buffer, size); }

// Linux processes have no application bundle: the identifier is empty.
bool kwGetBundleId(char* buffer, uint32_t size) { return copyOut("", buffer, size); }

}  // extern "C"
