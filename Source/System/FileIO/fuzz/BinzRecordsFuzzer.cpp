// Reads arbitrary bytes as .binz contents (and, with the first byte odd, as an
// uncompressed file) holding camera, intrinsics or pose records. Every failure
// must be an exception; nothing may crash, hang or allocate beyond the data.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "DataBases/Camera/KRVBinaryRecords.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Math/KRVEuclideanTransform.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Base/KRVLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setLogLevel(KRV::LOG_NONE);
    return true;
  }();
  (void)quiet;
  if (size == 0 || size > (1u << 20)) return 0;
  const bool uncompressed = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  namespace BSU = KRV::BinarySerializerUtils;
  try {
    KRV::Camera camera;
    BSU::deserialize(camera, bytes, uncompressed);
  } catch (const std::exception&) {
  }
  try {
    KRV::IntrinsicData intrinsics;
    BSU::deserialize(intrinsics, bytes, uncompressed);
  } catch (const std::exception&) {
  }
  try {
    KRV::EuclideanTransform pose;
    BSU::deserialize(pose, bytes, uncompressed);
  } catch (const std::exception&) {
  }
  return 0;
}
