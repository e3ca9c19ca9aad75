#pragma once

// Reading the parameters a tracker configuration gives an image source. The
// tracker-configuration importer calls parseImageSourceDescription for every
// entry of the configuration's image-source list.

#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"

namespace KRV::DeviceConfig {

struct ImageSourceDescription {
  std::string type;
  std::string name;
};

/// type = "type" (a string, required), name = "name" (optional string). The
/// legacy type "imageSourceUeyeMultiView" becomes "uEyeCameraMultiView" with
/// a code-20 issue; any type outside the accepted list throws LoadingException.
KW_EXPORT ImageSourceDescription parseImageSourceDescription(const Json::Value& entry, InitIssueList& issues);

}  // namespace KRV::DeviceConfig
