#include "Devices/KRVDevicesTypeList.h"

#include "Devices/KRVDeviceEventTest.h"

namespace KRV::TypeList {

void appendDevicesTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<DeviceEventTest_v1>("DeviceEventTest_v1", "PipelineInterface"));
}

}  // namespace KRV::TypeList
