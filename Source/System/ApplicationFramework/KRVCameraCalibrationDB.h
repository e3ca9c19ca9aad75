#pragma once

// The camera calibration database: camera device IDs mapped to calibrated
// intrinsics, read from and written to JSON files of the form
//   [{"type": "kwSDKCameraCalibration", "version": 2, "deviceID": ...,
//     "calibrated": true, "intrinsics": {...}, "intrinsicsDist": {...},
//     "alternativeDeviceIDs": [...], "organization": ..., "cameraName": ...}, ...]
// Every entry is stored under its device ID and again under each alternative
// ID, so a lookup by any of a camera's IDs finds it directly.

#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

struct KW_EXPORT CameraCalibrationEntry {
  std::string deviceID;
  std::vector<std::string> alternativeDeviceIDs;
  std::string cameraName;
  std::string organization;
  IntrinsicData intrinsics;
  IntrinsicData intrinsicsDist;
};

class KW_EXPORT CameraCalibrationDB {
 public:
  /// Reads a file and adds its calibrations. A missing file gives issue 10;
  /// malformed JSON throws IssueException 11, an invalid calibration 12.
  static InitIssueList loadFile(CameraCalibrationDB& db, const std::string& uri);
  /// Adds every calibration object of an array; throws RuntimeException
  /// "calibrations is no array" for anything else.
  static InitIssueList parseCalibrations(CameraCalibrationDB& db, const Json::Value& json);
  /// Validates and adds one calibration object (RuntimeException on failure).
  static InitIssueList parseEntry(CameraCalibrationDB& db, const Json::Value& json);
  /// Stores an entry under all its IDs; a replaced device ID gives issue 13,
  /// a replaced alternative ID issue 14.
  static InitIssueList addEntry(CameraCalibrationDB& db, const CameraCalibrationEntry& entry);
  /// Each entry once, at the position of the first of its IDs.
  static Json::Value toJson(const CameraCalibrationDB& db);
  static Json::Value entryToJson(const CameraCalibrationEntry& entry);
  /// Writes the styled JSON text; failures throw FileSystemUtils::filesystem_error.
  static void saveFile(const CameraCalibrationDB& db, const std::string& uri);
  /// A copy; throws std::out_of_range "map::at:  key not found" for an unknown ID.
  static CameraCalibrationEntry get(const CameraCalibrationDB& db, const std::string& id);
  static bool contains(const CameraCalibrationDB& db, const std::string& id);
  static void clear(CameraCalibrationDB& db);

  const std::map<std::string, CameraCalibrationEntry>& entries() const { return entries_; }

 private:
  std::map<std::string, CameraCalibrationEntry> entries_;
};

/// True when `value` is an object whose members cx, cy, fx, fy, s, k1..k5,
/// width and height are all numbers; logs the first failing member.
KW_EXPORT bool isValidIntrinsicJson(const Json::Value& value);

/// The same camera turned by a quarter turn (portrait <-> landscape).
KW_EXPORT IntrinsicData rotatePortraitIntrinsics(const IntrinsicData& in);

}  // namespace KRV
