#pragma once
// Rows of the settings tables, from which the start-up builds the key maps
// and the setting objects.

#include <cstdint>
#include <limits>
#include <vector>

namespace tsnx {

inline constexpr std::int32_t kIntInf = std::numeric_limits<std::int32_t>::max();
inline constexpr double kLargest = std::numeric_limits<double>::max();
inline constexpr double kSmallestNormal = std::numeric_limits<double>::min();

struct BoolSettingRow {
  int id;
  const char* key;
  const char* description;
  bool defaultValue;
  bool hidden;
};

struct IntSettingRow {
  int id;
  const char* key;
  const char* description;
  std::int32_t defaultValue;
  std::int32_t minValue;
  std::int32_t maxValue;
  const char* rangeText;
  bool hidden;
};

struct DoubleSettingRow {
  int id;
  const char* key;
  const char* description;
  double defaultValue;
  double minValue;
  double maxValue;
  bool hidden;
};

struct StringSettingRow {
  int id;
  const char* key;
  const char* description;
  const char* defaultValue;
  const char* validValues;
  bool hidden;
};

struct SettingKeyRow {
  int id;
  const char* key;
};

const std::vector<BoolSettingRow>& boolSettingRows();
const std::vector<IntSettingRow>& intSettingRows();
const std::vector<SettingKeyRow>& stringSettingKeys();
const std::vector<DoubleSettingRow>& doubleSettingRows();
const std::vector<StringSettingRow>& stringSettingRows();

} // namespace tsnx
