// Compact parameters through the command's target handling: the megabyte
// form, the vertex/face syntax and the range checks. An accepted megabyte
// target is above 0; an accepted vertex/face target is a number that is not
// negative (an infinite count or a percentage above 100 means "no
// decimation"). A text that is no number may only throw the parse error
// the run loop reports; the default-target setting is never changed.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cli/CompactCommand.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    tsnx::initSettingsStore();
    return true;
  }();
  (void)ready;
  const std::string before = tsnx::getStringSetting(tsnx::StringSettingId::DecimationDefaultTarget)->value;
  const std::string text(reinterpret_cast<const char*>(data), size);
  tsnx::CompactTarget target;
  tsn::Status status;
  try {
    status = tsnx::parseCompactTarget(text, target);
  } catch (const std::invalid_argument&) {
    if (target.megabytes) std::abort(); // megabyte texts never throw
    return 0;
  }
  if (tsnx::getStringSetting(tsnx::StringSettingId::DecimationDefaultTarget)->value != before) std::abort();
  if (!status.ok()) {
    if (std::string(status.message()).empty()) std::abort();
    return 0;
  }
  if (std::isnan(target.value)) std::abort();
  if (target.megabytes ? !(target.value > 0.0) : !(target.value >= 0.0)) std::abort();
  if (!target.megabytes && (target.kind < 0 || target.kind > 3)) std::abort();
  return 0;
}
