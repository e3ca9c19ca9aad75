/*
 * Reads the depth settings of a device into three flags and renders them as strings for a
 * template. parse accepts a short form, a bare bool, and a long form, an object whose mere
 * presence enables depth.
 */
#include "Pipelines/KRVDepthDataConfiguration.h"

#include "DataBases/KRVJsonUtils.h"

namespace KRV {

DepthDataConfiguration::Exception::Exception(const std::string& message) : KRV::Exception(message) {}
DepthDataConfiguration::Exception::~Exception() = default;

namespace {

bool convertedOrFalse(const Json::Value& object, const char* key) {
  // A null member counts as absent, so {"smooth": null} gives false. Both branches yield
  // references to existing values, so nothing is copied.
  const Json::Value& value = object.isMember(key) ? object[key] : Json::Value::nullSingleton();
  return value.isNull() ? false : JsonUtils::getConvertedOrThrow<bool>(value);
}

}  // namespace

DepthDataConfiguration DepthDataConfiguration::parse(const Json::Value& params) {
  DepthDataConfiguration c;
  const Json::Value& entry = params.isObject() && params.isMember("depthData") ? params["depthData"]
                                                                             : Json::Value::nullSingleton();
  if (entry.isBool()) {
    c.enabled = Parameter::getStrictOrThrow<bool>(params, "depthData");
    return c;
  }
  // Numbers, strings and arrays pass this line and are rejected by getOrThrow below; an empty
  // object passes both and enables depth with the other flags false.
  if (entry.isNull()) return c;
  const Json::Value object = Parameter::getOrThrow<Json::Value>(params, "depthData");
  c.enabled = true;
  c.optional = convertedOrFalse(object, "optional");
  c.smooth = convertedOrFalse(object, "smooth");
  return c;
}

cpptempl::data_map DepthDataConfiguration::toTemplateData(const DepthDataConfiguration& c) {
  cpptempl::data_map data;
  data["ENABLE_DEPTH_DATA"] = std::string(c.enabled ? "1" : "0");
  data["DEPTH_DATA_OPTIONAL"] = std::string(c.optional ? "1" : "0");
  data["SMOOTH_DEPTH_DATA"] = std::string(c.smooth ? "1" : "0");
  return data;
}

}  // namespace KRV
