#include "settings/SettingValueChecks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>

namespace tsnx {
namespace {

// Settings whose readers clamp or map an out-of-range value themselves (with
// or without a warning of their own), so such a value is stored with a
// warning instead of being refused.
const std::set<std::string>& limitedWhereReadKeys() {
  static const std::set<std::string> keys = {
      // integers
      "export:ktxQuality", "export:ktxCompressionSpeed", "export:mipmapCount", "logging:infoLevel",
      "general:maxConcurrentThreads", "ao:vertexSamples", "ao:textureSamples", "baking:sampleCount",
      "segmentation:maxPrimitivesPerChart", "rendering:imageWidth", "rendering:imageHeight",
      // reals
      "decimation:qualityWeight", "decimation:collapseDistanceThreshold", "decimation:boundaryPreservationFactor",
      "compact:decimationRerunIncrement", "baking:skipNormalsRoughnessThreshold", "segmentation:chartAngleDeg",
      "segmentation:cutAngleDeg", "packing:chartPadding", "ao:filterRadius", "inpainting:radius",
      "inpainting:normalMapRadius", "baking:normalMapScale", "baking:maxCageDistance"};
  return keys;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isLimitedWhereRead(const std::string& key) {
  if (limitedWhereReadKeys().count(key) > 0) return true;
  // Baked map sizes are clamped with a warning; flat-texture thresholds are
  // limited to 255 and read as "off" below 1.
  return (startsWith(key, "baking:") && endsWith(key, "MapResolution")) ||
         (startsWith(key, "compact:") && endsWith(key, "FlatTexThreshold"));
}

// An export map resolution of 0 leaves that texture kind out of the export.
bool isSpecialIntValue(const std::string& key, std::int32_t value) {
  return value == 0 && startsWith(key, "export:max") && endsWith(key, "MapResolution");
}

// The texture format words the exporters take besides the published ones.
bool isTextureFormatSetting(const std::string& key) {
  return startsWith(key, "export:") && endsWith(key, "MapFormat");
}
const char* const kTextureFormatWords[] = {"png", "png8", "jpg", "jpeg", "ktx", "ktx2", "ktx-basis-uastc",
                                           "ktx-basis-etc1s", "ktx-basis-etcs1"};

// The flattening reads its mode word in lower case and knows two modes more
// than it publishes.
bool isFlatteningModeSetting(const std::string& key) { return key == "flattening:mode"; }
const char* const kMoreFlatteningModes[] = {"transforms", "fullKeepAlpha"};

// Settings whose readers take any word: the atlas grouping treats an unknown
// mode as "single", the visibility removal an unknown quality as "default"
// and the image rendering an unknown background as transparent (both with
// their own warning). Such a word is stored with a warning.
bool takesAnyWordWhereRead(const std::string& key) {
  return key == "compact:atlasingMode" || key == "visibility:quality" || key == "rendering:background";
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

std::string realText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The shortest text that reads back as the bound, as a person writes it
// (0.1, not 0.10000000000000001).
std::string realBound(double value) {
  if (value == std::numeric_limits<double>::lowest()) return "-inf";
  if (value == std::numeric_limits<double>::max()) return "inf";
  return realText(value);
}

std::string intBound(std::int32_t value) {
  if (value == std::numeric_limits<std::int32_t>::min()) return "-inf";
  if (value == std::numeric_limits<std::int32_t>::max()) return "inf";
  return std::to_string(value);
}

std::string interval(const std::string& minimum, const std::string& maximum) {
  return "{" + minimum + " .. " + maximum + "}";
}

// The numbers of a range text such as "{1, 4, 8, 16}".
std::vector<std::int32_t> listedValues(const std::string& rangeText) {
  std::vector<std::int32_t> values;
  std::string number;
  auto flush = [&] {
    std::int32_t parsed = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (!number.empty() && result.ec == std::errc() && result.ptr == number.data() + number.size()) {
      values.push_back(parsed);
    }
    number.clear();
  };
  for (char c : rangeText) {
    if ((c >= '0' && c <= '9') || c == '-') {
      number += c;
    } else {
      flush();
    }
  }
  flush();
  return values;
}

SettingValueCheck outOfRange(const ISetting& setting, const std::string& valueText, const std::string& range) {
  SettingValueCheck check;
  if (isLimitedWhereRead(setting.name)) {
    check.verdict = SettingValueCheck::Verdict::Warn;
    check.message = "Value " + valueText + " for setting \"" + setting.name + "\" is outside its valid range " +
                    range + "; it is stored and limited where the setting is used.";
  } else {
    check.verdict = SettingValueCheck::Verdict::Refuse;
    check.message =
        "Invalid value \"" + valueText + "\" for setting \"" + setting.name + "\": valid range is " + range + ".";
  }
  return check;
}

} // namespace

std::string intRangeText(const IntSetting& setting) {
  return !setting.rangeText.empty() ? setting.rangeText
                                    : interval(intBound(setting.minValue), intBound(setting.maxValue));
}

std::string realRangeText(const DoubleSetting& setting) {
  return interval(realBound(setting.minValue), realBound(setting.maxValue));
}

SettingValueCheck checkIntSettingValue(const IntSetting& setting, std::int32_t value) {
  if (isSpecialIntValue(setting.name, value)) return {};
  bool inside = value >= setting.minValue && value <= setting.maxValue;
  if (inside && !setting.rangeText.empty()) {
    const std::vector<std::int32_t> listed = listedValues(setting.rangeText);
    inside = listed.empty() || std::find(listed.begin(), listed.end(), value) != listed.end();
  }
  if (inside) return {};
  return outOfRange(setting, std::to_string(value), intRangeText(setting));
}

SettingValueCheck checkDoubleSettingValue(const DoubleSetting& setting, double value) {
  // NaN compares false with both bounds and so is outside every range.
  if (value >= setting.minValue && value <= setting.maxValue) return {};
  return outOfRange(setting, realText(value), realRangeText(setting));
}

std::vector<std::string> allowedSettingWords(const StringSetting& setting) {
  const std::string& text = setting.validValues;
  if (text.find('<') != std::string::npos) return {}; // placeholders: free text
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    word.clear();
  };
  for (char c : text) {
    if (c == '{' || c == '}' || c == '\'' || c == ',' || c == ';' || c == ' ' || c == '\t') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  if (words.size() < 2) return {}; // a single example word, not a list
  auto add = [&](const std::string& extra) {
    if (!extra.empty() && std::find(words.begin(), words.end(), extra) == words.end()) words.push_back(extra);
  };
  add(setting.defaultValue);
  if (isTextureFormatSetting(setting.name)) {
    for (const char* extra : kTextureFormatWords) add(extra);
  }
  if (isFlatteningModeSetting(setting.name)) {
    for (const char* extra : kMoreFlatteningModes) add(extra);
  }
  return words;
}

SettingValueCheck checkStringSettingValue(const StringSetting& setting, const std::string& value) {
  if (setting.name == "export:textureMapFilePrefix" && value.find_first_of("/\\") != std::string::npos) {
    // The prefix begins the name of every texture file a writer puts into
    // the output folder; with a separator it could lead out of it.
    SettingValueCheck check;
    check.verdict = SettingValueCheck::Verdict::Refuse;
    check.message = "Invalid value \"" + value + "\" for setting \"" + setting.name +
                    "\": a file name prefix cannot hold a path separator.";
    return check;
  }
  const std::vector<std::string> words = allowedSettingWords(setting);
  if (words.empty() || std::find(words.begin(), words.end(), value) != words.end()) return {};
  if (isFlatteningModeSetting(setting.name)) {
    for (const std::string& word : words) {
      if (lowerCase(word) == lowerCase(value)) return {};
    }
  }
  std::string list;
  for (const std::string& word : words) list += (list.empty() ? "" : ", ") + word;
  SettingValueCheck check;
  if (takesAnyWordWhereRead(setting.name)) {
    check.verdict = SettingValueCheck::Verdict::Warn;
    check.message = "Value \"" + value + "\" for setting \"" + setting.name + "\" is not one of " + list +
                    "; it is stored and read as an unknown word where the setting is used.";
    return check;
  }
  check.verdict = SettingValueCheck::Verdict::Refuse;
  check.message =
      "Invalid value \"" + value + "\" for setting \"" + setting.name + "\": allowed values are " + list + ".";
  return check;
}

} // namespace tsnx
