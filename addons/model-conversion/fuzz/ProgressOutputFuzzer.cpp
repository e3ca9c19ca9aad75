// The bytes are a child's standard output, handed to the piece reader in
// chunks whose sizes the first bytes choose. The only exception allowed is
// "invalid stoi argument"; reported values rise and lie between 2 and 999.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ProgressOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = 1 + (static_cast<std::size_t>(data[0]) << 8 | data[1]) % 4096;
  const std::string_view output(reinterpret_cast<const char*>(data + 2), size - 2);
  orv::ProgressPieces pieces;
  orv::RisingPercentage rule;
  int last = 1;
  const auto handle = [&](std::string_view piece) {
    if (const auto value = rule.take(piece)) {
      if (*value <= last || *value < 2 || *value > 999) std::abort();
      last = *value;
    }
  };
  try {
    bool reading = true;
    for (std::size_t at = 0; reading && at < output.size(); at += chunk) reading = pieces.feed(output.substr(at, chunk), handle);
    pieces.finish(handle);
  } catch (const std::runtime_error& error) {
    if (std::string(error.what()) != "invalid stoi argument") std::abort();
  }
  return 0;
}
