// Decimate targets through the command's parsing and range checks. A text
// whose number part is no number may only throw the parse error the command
// reports; a text that passes has a kind of 0 to 3 and a value that is not
// NaN and lies in its kind's range (a percentage in [0, 100], a count not
// below 0, an infinite count keeping everything). A failed check carries one
// of the two range messages.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cli/SimplificationCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double value = 0.0;
  int kind = -1;
  try {
    tsnx::parseDecimationTarget(text, value, kind);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (kind < tsnx::TargetVertices || kind > tsnx::TargetFacePercent) std::abort();
  const tsn::Status status = tsnx::checkDecimationTarget(value, kind);
  const bool percent = kind == tsnx::TargetVertexPercent || kind == tsnx::TargetFacePercent;
  if (!status.ok()) {
    const std::string message = status.message();
    if (message != (percent ? "Decimation target percentage must be between 0 and 100."
                            : "Decimation target must be a positive value."))
      std::abort();
    return 0;
  }
  if (std::isnan(value)) std::abort();
  if (percent ? !(value >= 0.0 && value <= 100.0) : !(value >= 0.0)) std::abort();
  return 0;
}
