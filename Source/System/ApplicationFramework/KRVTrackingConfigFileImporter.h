#pragma once

// Turns a tracker configuration ("KorvelleTrackerConfig", version 1) into a
// pipeline set-up: user URI schemes, device nodes, tracker nodes, their
// connections and the warnings collected while loading. Configurations are
// outside input: every problem becomes an IssueException with its code
// (1 internal, 90 parameter, 95 syntax, 98 file, 99 format) or a parameter
// exception naming the parameter.

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

class PipelineSetup;

/// Where a device's starting calibration came from.
enum class CameraCalibrationSource : int32_t { Configuration = 0, Database = 1, None = 2 };

struct KW_EXPORT DeviceCalibration {
  IntrinsicData intrinsics;
  ExtrinsicData pose;
  CameraCalibrationSource source = CameraCalibrationSource::None;
};

class KW_EXPORT TrackingConfigFileImporter {
 public:
  struct KW_EXPORT Result {
    Result();
    Result(Result&&) noexcept;
    Result& operator=(Result&&) noexcept;
    ~Result();
    std::unique_ptr<PipelineSetup> setup;
    InitIssueList issues;
  };

  static Result loadFromFile(const std::string& uri);
  static Result loadFromString(const std::string& text, const std::string& uri);

  static Result loadFromJson(const Json::Value& root);
  /// Applies the query of `uri` (name=value pairs) to the configuration:
  /// "tracker.x" addresses the tracker's parameter x, values are JSON (plain
  /// text is taken as a string with a deprecation warning). A path through a
  /// value that is no object throws LoadingException; a path of more levels
  /// than the JSON reader nests (1000) throws IssueException 95.
  static void applyQueryOverrides(Json::Value& root, const std::string& uri);
  /// Parses configuration text leniently (comments dropped); false with the
  /// reader's formatted errors on a syntax error.
  static bool parseConfigurationText(const std::string& text, Json::Value& root, std::string& errors);
  static void loadSchemes(const Json::Value& root);
  static bool registerSimpleScheme(const std::string& name, const std::string& baseURI);
  static std::vector<Json::Value> loadDeviceDefinitions(const Json::Value& root);
  static InitIssueList loadDevices(const std::vector<Json::Value>& definitions, PipelineSetup& setup);
  static InitIssueList replaceLegacyTrackerTypes(std::vector<Json::Value>& trackers);

  /// The calibration a device's data carries: "calibration", else
  /// "calibrationURI", else the database entry of `deviceID`, else defaults.
  static DeviceCalibration loadCalibration(const Json::Value& data, const std::string* deviceID,
                                           InitIssueList& issues);
  static DeviceCalibration parseCalibration(const Json::Value& calibration, InitIssueList& issues);
};

}  // namespace KRV
