// Feeds arbitrary bytes to the depth-image record reader.
#include <cstdint>
#include <stdexcept>

#include "FileIO/KRVBinarySerializer.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Base/KRVLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  // The limit is 1,048,576 bytes, which also keeps the size within int32_t for the cast below.
  if (size > 1 << 20) return 0;
  KRV::BinarySerializerInputStream in;
  in.setData(data, static_cast<int32_t>(size));
  KRV::ImageZBuffer depth;
  try {
    // A record refused with a standard exception is an expected outcome; other exceptions escape
    // and stop the fuzzer.
    depth.readBinary(in);
  } catch (const std::exception&) {
  }
  return 0;
}
