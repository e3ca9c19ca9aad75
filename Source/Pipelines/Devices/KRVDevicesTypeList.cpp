/*
 * Fills a caller-owned list with one type descriptor per device node class, each pairing the C++
 * type with its name as text and the text "PipelineInterface".
 */
#include "Devices/KRVDevicesTypeList.h"

#include "Devices/KRVDeviceCamera_v1.h"
#include "Devices/KRVDeviceEventTest.h"
#include "Devices/KRVDeviceImageSequenceMultiView_v1.h"
#include "Devices/KRVDeviceImageSequence_v1.h"
#include "Devices/KRVDeviceInjectMultiView_v1.h"
#include "Devices/KRVDeviceInject_v1.h"
#include "Devices/KRVDeviceVideo_v1.h"

namespace KRV::TypeList {

// Appends only: entries already in `list` stay, and a second call on the same list adds the same
// seven again. The template argument and the string beside it are separate, so renaming a class
// means deciding about both.
void appendDevicesTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<DeviceCamera_v1>("DeviceCamera_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<DeviceEventTest_v1>("DeviceEventTest_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<DeviceImageSequenceMultiView_v1>("DeviceImageSequenceMultiView_v1",
                                                                    "PipelineInterface"));
  list.push_back(makeTypeDescriptor<DeviceImageSequence_v1>("DeviceImageSequence_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<DeviceInjectMultiView_v1>("DeviceInjectMultiView_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<DeviceInject_v1>("DeviceInject_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<DeviceVideo_v1>("DeviceVideo_v1", "PipelineInterface"));
}

}  // namespace KRV::TypeList
