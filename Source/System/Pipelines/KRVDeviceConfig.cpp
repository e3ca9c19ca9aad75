/*
 * Validates one image source entry and extracts its type and name. The checks run in a fixed
 * order, type, name, legacy spelling, accepted list, and the first failure throws.
 */
#include "Pipelines/KRVDeviceConfig.h"

#include <algorithm>
#include <array>

#include "Base/KRVException.h"

namespace KRV::DeviceConfig {

ImageSourceDescription parseImageSourceDescription(const Json::Value& entry, InitIssueList& issues) {
  static const std::array<const char*, 11> accepted = {
      "camera",           "video",           "imageSequence",       "imageSequenceMultiView",
      "inject",           "injectMultiView", "uEyeCameraMono",      "uEyeCameraMultiView",
      "IDSPeakCameraMono", "azureKinect",    "EventTest"};

  const Json::Value null;
  // Reading a missing member of a const object yields null, so an absent type, a wrongly typed one
  // and an entry that is no object end in the same exception.
  const Json::Value& type = entry.isObject() ? entry["type"] : null;
  if (!type.isString()) throw ParameterWrongType<std::string>("type", type);
  const Json::Value& name = entry.isObject() ? entry["name"] : null;
  if (!name.isNull() && !name.isString()) throw ParameterWrongType<std::string>("name", name);

  ImageSourceDescription description{type.asString(), name.isString() ? name.asString() : std::string()};
  // The renaming must precede the lookup, because the legacy spelling is not in the accepted list
  // and would throw.
  if (description.type == "imageSourceUeyeMultiView") {
    description.type = "uEyeCameraMultiView";
    issues.add(InitIssue(20, "imageSourceUeyeMultiView-uEyeCameraMultiView", ""));
  }
  if (std::find(accepted.begin(), accepted.end(), description.type) == accepted.end())
    throw LoadingException(
        "Objects inside 'imageSources' must have 'type' of 'camera', 'video', 'imageSequence', 'uEyeCameraMono' or "
        "'inject'");
  return description;
}

}  // namespace KRV::DeviceConfig
