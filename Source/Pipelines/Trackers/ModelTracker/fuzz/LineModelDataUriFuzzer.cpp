// Init-data URIs come from configurations and commands: any text gives the
// companion line-model name, the stem cut at the first occurrence of the
// extension and "_lineModels" put in before the extension.
#include <cstdint>
#include <string>

#include "ModelTracker/KRVInitDataNames.h"
#include "UriSplitCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string uri(reinterpret_cast<const char*>(data), size);
  KRV::Testing::checkInsertedBeforeExtension(uri, "_lineModels", KRV::makeLineModelDataUri(uri));
  return 0;
}
