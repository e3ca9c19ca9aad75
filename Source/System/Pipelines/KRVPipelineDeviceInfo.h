#pragma once

// The identity of the camera a device node serves, offered on the device's
// output "deviceInfo".

#include <string>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVExport.h"

namespace KRV {
namespace Pipeline {

class KW_EXPORT DeviceInfo : public DataBase {
 public:
  DeviceInfo();
  ~DeviceInfo() override;

  std::string deviceID = "Unknown";
  std::string cameraName = "unknown camera name";
};

}  // namespace Pipeline
}  // namespace KRV
