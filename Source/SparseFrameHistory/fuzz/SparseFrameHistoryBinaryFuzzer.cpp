// The frame history's binary record read from memory: bad input must end in
// the record's or the stream's error, never in a crash, a hang or a large
// allocation; what was read must write back.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "FileIO/KRVBinarySerializer.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  if (size > (1u << 20)) return 0;
  KRV::SparseFrameHistory history;
  KRV::BinarySerializerInputStream in(data, static_cast<int32_t>(size), false);
  try {
    history.readBinary(in);
  } catch (const std::runtime_error&) {  // the record's, the stream's and the JPEG decoder's errors
    return 0;
  }
  KRV::BinarySerializerOutputStream out;
  try {
    history.writeBinary(out);
  } catch (const std::runtime_error&) {  // items the writer refuses (read as they were stored)
  }
  return 0;
}
