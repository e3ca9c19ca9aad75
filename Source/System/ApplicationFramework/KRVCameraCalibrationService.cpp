#include "ApplicationFramework/KRVCameraCalibrationService.h"

#include <algorithm>

namespace KRV {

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
  for (const auto& uri : uris) issues.append(CameraCalibrationDB::loadFile(database, uri));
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
