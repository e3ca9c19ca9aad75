// Reads arbitrary bytes as the binary record of an init-data model: entries
// created by type name, nested models included.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>

#include "Base/KRVLog.h"
#include "DOTTracker/KRVInitDataModel.h"
#include "FileIO/KRVBinarySerializer.h"

namespace {
bool quiet() {
  static std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  KRV::Log::the().setLogLevel(KRV::LOG_NONE);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = quiet();
  (void)ready;
  if (size > (1u << 20)) return 0;
  try {
    KRV::InitDataModel model;
    KRV::BinarySerializerInputStream in(data, static_cast<int32_t>(size), false);
    model.readBinary(in);
  } catch (const std::exception&) {
  }
  return 0;
}
