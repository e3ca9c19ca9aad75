#pragma once
// Helpers of the settings tests: capturing the log channels and putting the
// store back to its defaults.

#include <sstream>

#include "base/CoreServices.h"
#include "settings/Settings.h"

namespace tsnx::testing {

// Sends the error, warning and info channels to string streams while alive.
class CapturedLog {
public:
  CapturedLog()
      : previousError_(tsn::errorStream()), previousWarning_(tsn::warningStream()), previousInfo_(tsn::infoStream()) {
    tsn::setErrorStream(error);
    tsn::setWarningStream(warning);
    tsn::setInfoStream(info);
  }
  ~CapturedLog() {
    tsn::setErrorStream(previousError_);
    tsn::setWarningStream(previousWarning_);
    tsn::setInfoStream(previousInfo_);
  }

  std::ostringstream error;
  std::ostringstream warning;
  std::ostringstream info;

private:
  std::ostream& previousError_;
  std::ostream& previousWarning_;
  std::ostream& previousInfo_;
};

// Every value back to its default, without touching the channel targets.
inline void restoreSettingDefaults() {
  auto& store = settingsStore();
  for (auto* s : store.bools) {
    if (s) s->value = s->defaultValue;
  }
  for (auto* s : store.doubles) {
    if (s) s->value = s->defaultValue;
  }
  for (auto* s : store.ints) {
    if (s) s->value = s->defaultValue;
  }
  for (auto* s : store.strings) {
    if (s) s->value = s->defaultValue;
  }
  tsn::setLogLevel(3);
}

} // namespace tsnx::testing
