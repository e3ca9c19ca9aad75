// Command lines (bytes split at NUL into arguments) through option parsing and
// pipeline building, without running the pipeline. The result must be 0 or 1;
// nothing may crash or throw past the program's guards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CoreServices.h"
#include "cli/Program.h"
#include "settings/Logging.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    tsnx::initSettingsStore();
    tsn::setErrorStream(tsnx::nullStream());
    tsn::setWarningStream(tsnx::nullStream());
    tsn::setInfoStream(tsnx::nullStream());
    return true;
  }();
  (void)quiet;
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size && arguments.size() < 64; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  tsnx::CommandPipeline pipeline;
  std::string metricsId;
  const int result = tsnx::prepareRun(arguments, "tsnx", pipeline, metricsId);
  if (result != 0 && result != 1 && result != -1) {
    __builtin_trap();
  }
  return 0;
}
