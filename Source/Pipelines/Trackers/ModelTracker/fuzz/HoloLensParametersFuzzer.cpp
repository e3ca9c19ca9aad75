// The head-mounted-device adjustment of a tracker's "parameters" object is
// outside input: any JSON must be adjusted or refused with an exception, and
// an adjusted object always holds the device's settings. The input is the
// node description itself, so its "parameters" may be of any kind.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include <json/value.h>

#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVHoloLensModelTrackerParameters.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  Json::Value description;
  if (!KRV::Testing::parseFuzzJson(data, size, description)) return 0;

  Json::Value adjusted;
  try {
    adjusted = KRV::adjustHoloLensTrackerDescription(description).first;
  } catch (const std::exception&) {
    return 0;
  } catch (const JsonUtils::JsonParsingException&) {
    return 0;
  }
  const Json::Value& params = adjusted["parameters"];
  if (!params.isObject() || params.isMember("estimateWorldScale") || params["extendibleTracking"] != true ||
      !params["enableEdgeFilter"].isBool() || params["maxKLTPredictionFeatures"].isNull() ||
      params["maxNumOfCorrespondences"].isNull())
    std::abort();
  return 0;
}
