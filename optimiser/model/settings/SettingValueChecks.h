#pragma once
// Checks of a value given to a setting from outside (the set command and
// configuration files) against the type, range and word list that the
// self-documentation publishes for it. The store itself keeps any value; the
// checks run before a value from outside reaches it.
//
// - A string setting whose valid-values text is a closed list of words takes
//   one of those words, its default, or the further words its reader knows
//   (every texture format word for the texture format settings; two more
//   modes, in any case, for the flattening mode); other words are refused,
//   except for the atlasing mode and the visibility quality, whose readers
//   map any other word to a mode of theirs: such a word is stored with a
//   warning.
//   Valid-values texts with placeholders ("<REAL>", "<filename>") or a single
//   word are free text and take anything, except that the texture file name
//   prefix takes no path separator.
// - A number outside its setting's range is refused, unless the code that
//   reads the setting clamps or maps the value itself: then it is stored and
//   a warning naming the setting is given at once.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/Settings.h"

namespace tsnx {

struct SettingValueCheck {
  enum class Verdict { Accept, Warn, Refuse };
  Verdict verdict = Verdict::Accept;
  std::string message; // the warning or the refusal, empty when accepted
};

SettingValueCheck checkIntSettingValue(const IntSetting& setting, std::int32_t value);
SettingValueCheck checkDoubleSettingValue(const DoubleSetting& setting, double value);
SettingValueCheck checkStringSettingValue(const StringSetting& setting, const std::string& value);

// The words a string setting takes, or an empty list when it takes free text.
std::vector<std::string> allowedSettingWords(const StringSetting& setting);

// The valid range as the self-documentation writes it: the range text when
// there is one, else "{<min> .. <max>}" with "-inf" and "inf" for the limits
// of the type.
std::string intRangeText(const IntSetting& setting);
std::string realRangeText(const DoubleSetting& setting);

} // namespace tsnx
