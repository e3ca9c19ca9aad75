// The host's external-rendering callbacks: registration in the process-wide
// callback table, whose handles the model tracker's provider commands carry.
#include <cinttypes>
#include <string>

#include "Base/KRVLog.h"
#include "Handles/kwSDKMacros.h"
#include "Rendering/KRVExternalCallbackTable.h"
#include "kwSDK.h"

namespace {

using KRV::kwSDK::kCInterfaceSource;
namespace ER = KRV::ExternalRendering;

// Shared by both register functions below; the record's type decides which ER::registerCallback is
// meant. It is noexcept because its callers are C functions, and 0 stands for "not registered", so
// a host has to test the handle against 0.
template <typename Record>
uint64_t registerRecord(const char* function, const Record& record) noexcept {
  if (record.function == nullptr) {
    // The null test comes before the table is touched. The line carries the exported function's
    // name, as in "kwExternalRendering_RegisterImageProvider: callback cannot be nullptr".
    KRV::kwSDK::logNoThrow(KRV::LOG_ERROR, kCInterfaceSource,
                           (std::string(function) + ": callback cannot be nullptr\n").c_str());
    return 0;
  }
  // The explicit uint64_t is needed because the literal 0 alone is an int.
  return KRV::kwSDK::guarded<uint64_t>(0, [&] { return ER::registerCallback(record); });
}

}  // namespace

extern "C" {

// A null userData is accepted; just the callback itself is tested.
uint64_t kwExternalRendering_RegisterBoundingBoxProvider(kwBoundingBoxProviderCallback callback, void* userData) {
  return registerRecord("kwExternalRendering_RegisterBoundingBoxProvider", ER::BoundingBoxCallback{callback, userData});
}

uint64_t kwExternalRendering_RegisterImageProvider(kwImageProviderCallback callback, void* userData) {
  return registerRecord("kwExternalRendering_RegisterImageProvider", ER::ImageCallback{callback, userData});
}

bool kwExternalRendering_Unregister(uint64_t handle) {
  return KRV::kwSDK::guarded(false, [&] {
    // Of the three outcomes just Removed answers true; the other two differ for the host in the
    // logged line alone.
    switch (ER::unregisterCallback(handle)) {
      case ER::UnregisterResult::Removed:
        return true;
      case ER::UnregisterResult::NotRegistered:
        KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource,
                "kwExternalRendering_Unregister: no callback is registered under handle %" PRIu64 "\n", handle);
        return false;
      case ER::UnregisterResult::InsideOwnCallback:
        KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource,
                "kwExternalRendering_Unregister: called from inside its own callback\n");
        return false;
    }
    // Reached just for a value outside the three enumerators; it keeps the lambda returning a bool
    // on all paths.
    return false;
  });
}

}  // extern "C"
