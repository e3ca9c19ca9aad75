#include "ApplicationFramework/KRVCameraCalibrationService.h"

#include <algorithm>

#include "Base/KRVLog.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/System/ApplicationFramework/KRVCameraCalibrationService";
// The issue code of a database file that cannot be read.
constexpr int kUnreadableDatabase = 10;
}  // namespace

CameraCalibrationService::CameraCalibrationService(const std::string& defaultURI) : defaultDatabaseURI(defaultURI) {}
CameraCalibrationService::~CameraCalibrationService() = default;

bool CameraCalibrationService::addDatabase(const std::string& uri) {
  if (std::find(addedDatabaseURIs.begin(), addedDatabaseURIs.end(), uri) != addedDatabaseURIs.end()) return false;
  addedDatabaseURIs.push_back(uri);
  return true;
}

void CameraCalibrationService::clearAddedDatabases() { addedDatabaseURIs.clear(); }

InitIssueList CameraCalibrationService::reload() {
  CameraCalibrationDB::clear(database);
  std::vector<std::string> uris = addedDatabaseURIs;
  if (!defaultDatabaseURI.empty() && std::find(uris.begin(), uris.end(), defaultDatabaseURI) == uris.end())
    uris.insert(uris.begin(), defaultDatabaseURI);
  InitIssueList issues;
  for (const auto& uri : uris) {
    const InitIssueList read = CameraCalibrationDB::loadFile(database, uri);
    // A misspelt path would otherwise silently mean no calibration: the
    // host sees the warning in the tracker load's answer, the log names
    // every such file.
    for (const InitIssue& issue : read.issues())
      if (issue.getCode() == kUnreadableDatabase)
        KRV_LOG(LOG_WARNING, kSource,
                "Camera calibration database '%s' cannot be read (warning 10): no calibration is taken from it\n",
                uri.c_str());
    issues.append(read);
  }
  return issues;
}

std::optional<IntrinsicData> CameraCalibrationService::getIntrinsic(const std::string& deviceID, int kind) const {
  if (!CameraCalibrationDB::contains(database, deviceID)) return std::nullopt;
  const CameraCalibrationEntry& entry = database.entries().at(deviceID);
  if (kind == 0) return entry.intrinsics;
  if (kind == 1) return entry.intrinsicsDist;
  return std::nullopt;
}

}  // namespace KRV
