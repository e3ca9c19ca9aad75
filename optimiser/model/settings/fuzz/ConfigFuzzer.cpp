// Configuration text through the reader on a store at its defaults; then the
// writer's text must parse again and reload to the same values (reals that
// are not finite are left out by the writer). Channel targets never open a
// file here: every target resolves to the null stream.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/CoreServices.h"
#include "settings/ConfigFile.h"
#include "settings/Logging.h"
#include "settings/Settings.h"

#include "../tests/SettingsTestSupport.h"

namespace {

std::ostream& noFiles(const std::string&) { return tsnx::nullStream(); }

void restoreDefaults() {
  tsnx::testing::restoreSettingDefaults();
  tsn::setThreadCount(1);
}

struct Snapshot {
  std::vector<bool> bools;
  std::vector<double> doubles;
  std::vector<std::int32_t> ints;
  std::vector<std::string> strings;
};

Snapshot snapshot() {
  Snapshot result;
  const auto& store = tsnx::settingsStore();
  for (const auto* s : store.bools) result.bools.push_back(s && s->value);
  for (const auto* s : store.doubles) result.doubles.push_back(s->value);
  for (const auto* s : store.ints) result.ints.push_back(s ? s->value : 0);
  for (const auto* s : store.strings) result.strings.push_back(s ? s->value : std::string());
  return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool setUp = [] {
    tsnx::initSettingsStore();
    tsnx::setLogTargetResolver(&noFiles);
    tsn::setErrorStream(tsnx::nullStream());
    tsn::setWarningStream(tsnx::nullStream());
    tsn::setInfoStream(tsnx::nullStream());
    return true;
  }();
  (void)setUp;
  restoreDefaults();
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  tsnx::readConfig(input);
  const Snapshot applied = snapshot();

  std::ostringstream written;
  tsnx::writeConfig(written);
  picojson::value parsed;
  const std::string text = written.str();
  std::string error;
  picojson::parse(parsed, text.begin(), text.end(), &error);
  if (!error.empty() || !parsed.is<picojson::object>()) {
    __builtin_trap();
  }

  restoreDefaults();
  std::istringstream again(text);
  tsnx::readConfig(again);
  const Snapshot reloaded = snapshot();
  for (std::size_t i = 0; i < applied.doubles.size(); ++i) {
    const double value = applied.doubles[i];
    if (std::isfinite(value) && value != reloaded.doubles[i]) {
      __builtin_trap();
    }
  }
  if (applied.bools != reloaded.bools || applied.ints != reloaded.ints || applied.strings != reloaded.strings) {
    __builtin_trap();
  }
  return 0;
}
