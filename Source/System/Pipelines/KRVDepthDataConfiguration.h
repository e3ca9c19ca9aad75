#pragma once

// What a device configuration's "depthData" entry asks of the camera: depth
// images at all, whether the device may run without them, and smoothing.

#include <json/value.h>

#include "Base/KRVException.h"
#include "Base/KRVExport.h"
#include "cpptempl/cpptemplData.h"

namespace KRV {

struct KW_EXPORT DepthDataConfiguration {
  /// Errors of setting up depth data; only the message.
  class KW_EXPORT Exception : public KRV::Exception {
   public:
    explicit Exception(const std::string& message);
    ~Exception() override;
  };

  bool enabled = false;
  bool optional = false;
  bool smooth = false;

  /// A bool: enabled; null or absent: nothing; an object: enabled, with
  /// "optional" and "smooth" converted. Anything else throws
  /// ParameterWrongType<Json::Value> ('Parameter "depthData" must have type: Object').
  static DepthDataConfiguration parse(const Json::Value& params);
  /// "ENABLE_DEPTH_DATA", "DEPTH_DATA_OPTIONAL", "SMOOTH_DEPTH_DATA": "1" | "0".
  static cpptempl::data_map toTemplateData(const DepthDataConfiguration& configuration);
};

}  // namespace KRV
