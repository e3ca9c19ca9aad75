// The bytes are a path: its normalised extension and both selections answer
// a table entry or nothing, and never crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ConversionSettings.h"
#include "NormalizedExtension.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string extension = orv::normalizedExtension(path);
  if (!extension.empty() && extension[0] != '.') std::abort();
  if (extension.size() > path.size() + 2) std::abort();
  if (const auto reader = orv::readerFor(extension)) {
    if (reader->className.empty() || (reader->convertedMetric != "m" && reader->convertedMetric != "unknown"))
      std::abort();
  }
  if (const auto writer = orv::writerFor(extension))
    if (writer->empty()) std::abort();
  return 0;
}
