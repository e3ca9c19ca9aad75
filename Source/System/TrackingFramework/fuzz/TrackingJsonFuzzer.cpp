// Reads arbitrary text as a workspace document (first byte even) or as
// "qualityGrid" parameters (first byte odd). Documents that name a model
// URI are skipped, so that no file or host is reached.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include <json/json.h>

#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVFuzzOffline.h"
#include "TrackingFramework/Base/KRVQualityGrid.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::once_flag once;
  std::call_once(once, [] { KRV::Testing::keepOffline(); });
  if (size < 1 || size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find("modelURI") != std::string::npos) return 0;
  try {
    const Json::Value value = JsonUtils::parse(text);
    if (data[0] & 1) {
      KRV::QualityGrid grid;
      grid.configure(KRV::parseQualityGridParameters(value));
      const KRV::JsonAndBinaryData answer = grid.toJsonAndBinary();
      delete[] answer.data;
    } else {
      for (const KRV::WorkSpace::Definition& d : KRV::WorkSpace::parseWorkSpacesConfig(value)) d.getPoses();
    }
  } catch (const std::exception&) {
  } catch (const JsonUtils::JsonParsingException&) {
  }
  return 0;
}
