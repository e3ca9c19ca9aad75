#pragma once

// The application's view of the calibration databases: the built-in one plus
// the ones the host adds by URI. The combined database is rebuilt by reload,
// which the application calls for every tracker load; a later database wins
// for an ID stored twice.

#include <optional>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVCameraCalibrationDB.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT CameraCalibrationService {
 public:
  explicit CameraCalibrationService(const std::string& defaultDatabaseURI);
  virtual ~CameraCalibrationService();

  /// True when `uri` was not listed yet.
  bool addDatabase(const std::string& uri);
  void clearAddedDatabases();
  /// Rebuilds the database: the default URI first (unless the host listed
  /// it), then the added ones in order.
  InitIssueList reload();
  /// kind 0: the entry's intrinsics, 1: its intrinsicsDist; otherwise empty.
  std::optional<IntrinsicData> getIntrinsic(const std::string& deviceID, int kind) const;

  const CameraCalibrationDB& getDatabase() const { return database; }
  const std::vector<std::string>& getAddedDatabaseURIs() const { return addedDatabaseURIs; }

 private:
  CameraCalibrationDB database;
  std::vector<std::string> addedDatabaseURIs;
  std::string defaultDatabaseURI;
};

}  // namespace KRV
