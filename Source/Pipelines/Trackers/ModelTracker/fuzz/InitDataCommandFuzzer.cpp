// Init data a host hands to a model tracker ("setInitData") are outside
// input. The first byte picks the form: even passes the rest as the bytes of
// the command, odd compresses the rest with zlib first, so that arbitrary
// bytes also reach the template container reader behind the decompression.
// Data that were read are served again by "getInitData".
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommandFuzzPipeline.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "VFS/VFSMemScheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  KRV::ModelTrackerPipelineAsync& pipeline = KRV::Testing::fuzzPipeline();
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 1) bytes = VFS::compressZlib(bytes, 6);

  KRV::JsonAndBinaryDataCommandDescription command;
  command.name = "setInitData";
  command.data = bytes.data();
  command.dataSize = static_cast<uint32_t>(bytes.size());
  const float metric = KRV::Testing::fuzzBaseConfig().metric;
  const bool read = !KRV::Testing::refused(
      [&] { KRV::ModelTrackerHelper::processJsonAndBinaryCommand(pipeline, metric, false, command); });
  if (read) {
    KRV::JsonAndBinaryDataCommandDescription get;
    get.name = "getInitData";
    const KRV::JsonAndBinaryData answer =
        KRV::ModelTrackerHelper::processJsonAndBinaryCommand(pipeline, metric, false, get);
    delete[] answer.data;
  }
  pipeline.resetInitData();
  return 0;
}
