// Tracker configurations come from hosts and files: any text must load or be
// refused with an SDK exception. The first line is the configuration's URI
// (its query overrides parameters), the rest the configuration text.
#include <cstdint>
#include <exception>
#include <string>

#include "Base/KRVLog.h"
#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "TestSupport/KRVFuzzOffline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    KRV::Testing::keepOffline();
    return true;
  }();
  (void)quiet;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string uri = newline == std::string::npos ? "mem:fuzz.json" : input.substr(0, newline);
  const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);
  try {
    KRV::TrackingConfigFileImporter::loadFromString(text, uri);
  } catch (const std::exception&) {
  }
  // Schemes a configuration registers live until the tracker is cleared.
  KRV::getVFSContext()->removeTemporarySchemes();
  return 0;
}
