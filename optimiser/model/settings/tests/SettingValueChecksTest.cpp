/*
 * Checks the verdict and the message that a proposed value gets for a named setting, without
 * storing anything. Small helpers look a setting up by key and pass its entry to the check for its
 * type. Tables then cover accepted, warned and refused values, and a few messages are compared
 * word for word. Warnings belong to settings whose readers cope with odd values by themselves; the
 * rest are refused. A last test runs the checks over the defaults in the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/SettingValueChecks.h"
#include "settings/Settings.h"

namespace {

using tsnx::SettingValueCheck;
using Verdict = tsnx::SettingValueCheck::Verdict;

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. An unknown key is reported by name, and the check still runs
// afterwards.
SettingValueCheck checkText(const std::string& key, const std::string& value) {
  int id = 0;
  EXPECT_TRUE(tsnx::findStringSetting(key, id)) << key;
  return tsnx::checkStringSettingValue(*tsnx::getStringSetting(id), value);
}

SettingValueCheck checkInt(const std::string& key, std::int32_t value) {
  int id = 0;
  EXPECT_TRUE(tsnx::findIntSetting(key, id)) << key;
  return tsnx::checkIntSettingValue(*tsnx::getIntSetting(id), value);
}

// Takes a double, so NaN and the infinities can be passed in directly.
SettingValueCheck checkReal(const std::string& key, double value) {
  int id = 0;
  EXPECT_TRUE(tsnx::findDoubleSetting(key, id)) << key;
  return tsnx::checkDoubleSettingValue(*tsnx::getDoubleSetting(id), value);
}

// Word lists are compared exactly unless the setting's reader ignores case. So "Draco" and
// "isometric " with its trailing space are refused, while "ByOpacity" passes for the flattening
// mode.
TEST(SettingValueChecksTest, WordLists) {
  struct Case {
    const char* key;
    const char* value;
    Verdict verdict;
  };
  const Case cases[] = {
      {"export:geometryCompression", "draco", Verdict::Accept},
      {"export:geometryCompression", "dracoLossy", Verdict::Accept},
      {"export:geometryCompression", "Draco", Verdict::Refuse},
      {"export:geometryCompression", "", Verdict::Refuse},
      // The published formats, the default and the other words the exporters know.
      {"export:baseColorMapFormat", "jpg", Verdict::Accept},
      {"export:baseColorMapFormat", "auto", Verdict::Accept},
      {"export:baseColorMapFormat", "png8", Verdict::Accept},
      {"export:baseColorMapFormat", "ktx2", Verdict::Accept},
      {"export:normalMapFormat", "jpeg", Verdict::Accept},
      {"export:baseColorMapFormat", "JPG", Verdict::Refuse},
      {"export:baseColorMapFormat", "webp", Verdict::Refuse},
      // The flattening reads its word in any case and knows two more modes.
      {"flattening:mode", "ByOpacity", Verdict::Accept},
      {"flattening:mode", "fullkeepalpha", Verdict::Accept},
      {"flattening:mode", "transforms", Verdict::Accept},
      {"flattening:mode", "sideways", Verdict::Refuse},
      {"unwrapping:method", "fastConformal", Verdict::Accept},
      {"unwrapping:method", "isometric ", Verdict::Refuse},
      {"general:normalsComputationMethod", "angle", Verdict::Accept},
      {"general:normalsComputationMethod", "volume", Verdict::Refuse},
      {"rendering:visibilityDiffusion", "bothFull", Verdict::Accept},
      {"visibility:quality", "thorough", Verdict::Accept},
      // Their readers take any word: an unknown quality is "default" with a
      // warning, an unknown atlasing mode "single".
      {"visibility:quality", "slow", Verdict::Warn},
      {"visibility:quality", "Default", Verdict::Warn},
      {"compact:atlasingMode", "separateMaterials", Verdict::Accept},
      {"compact:atlasingMode", "Single", Verdict::Warn},
      // The rendering draws an unknown background as transparent, with a warning.
      {"rendering:background", "gradientGray", Verdict::Accept},
      {"rendering:background", "pink", Verdict::Warn},
      // Free text: placeholders in the valid values, or a single example word.
      {"export:textureMapFilePrefix", "any text.", Verdict::Accept},
      {"export:textureMapFilePrefix", "..", Verdict::Accept},
      // The prefix begins file names inside the output folder: no separators.
      {"export:textureMapFilePrefix", "../..", Verdict::Refuse},
      {"export:textureMapFilePrefix", "/tmp/x", Verdict::Refuse},
      {"export:textureMapFilePrefix", "a\\b", Verdict::Refuse},
      {"decimation:defaultTarget", "f:50%", Verdict::Accept},
      {"general:infoStream", "log.txt", Verdict::Accept},
      {"rendering:cameraPosition", "0 0 10", Verdict::Accept},
      {"compact:removeSmallFeatures", "2.5%", Verdict::Accept},
  };
  for (const Case& c : cases) {
    const SettingValueCheck check = checkText(c.key, c.value);
    // The key and value in the failure text identify the row, since the rows share this one line.
    EXPECT_EQ(check.verdict, c.verdict) << c.key << " = '" << c.value << "'";
    // A message exists exactly when the verdict is not Accept, so a caller can log it without
    // building its own text.
    EXPECT_EQ(check.message.empty(), c.verdict == Verdict::Accept) << c.key;
  }
  // The refusal names the allowed words, which lets a user correct the value without the
  // documentation.
  EXPECT_EQ(checkText("export:geometryCompression", "Draco").message,
            "Invalid value \"Draco\" for setting \"export:geometryCompression\": allowed values are none, draco, "
            "dracoLossy.");
  // The wording differs from a refusal on purpose: the value is kept, and the reader of the
  // setting decides what an unknown word means.
  EXPECT_EQ(checkText("compact:atlasingMode", "Single").message,
            "Value \"Single\" for setting \"compact:atlasingMode\" is not one of single, separateAlpha, "
            "separateNormals, separateAlphaNormals, separateMaterials; it is stored and read as an unknown word where "
            "the setting is used.");
  // Words are not the issue here, so the message gives the rule instead of a list. The value ".."
  // alone passes because it holds no separator.
  EXPECT_EQ(checkText("export:textureMapFilePrefix", "../..").message,
            "Invalid value \"../..\" for setting \"export:textureMapFilePrefix\": a file name prefix cannot hold a "
            "path separator.");
  // The list also names words beyond the four formats at its start, so it has to match what the
  // check really accepts.
  EXPECT_EQ(checkText("export:baseColorMapFormat", "JPG").message,
            "Invalid value \"JPG\" for setting \"export:baseColorMapFormat\": allowed values are jpg, png, "
            "ktx-basis-etc1s, ktx-basis-uastc, auto, png8, jpeg, ktx, ktx2, ktx-basis-etcs1.");
}

TEST(SettingValueChecksTest, NumberRanges) {
  struct IntCase {
    const char* key;
    std::int32_t value;
    Verdict verdict;
  };
  // Both ends of a range are valid: 1 and 100 pass for jpgQuality, 0 and 300 do not. An upper
  // bound shown as inf admits the largest 32-bit value. For sampleCount the interval is not
  // enough: 5 lies between 1 and 16 but is not one of 1, 4, 8, 16.
  const IntCase ints[] = {
      {"export:jpgQuality", 1, Verdict::Accept},
      {"export:jpgQuality", 100, Verdict::Accept},
      {"export:jpgQuality", 0, Verdict::Refuse},
      {"export:jpgQuality", 300, Verdict::Refuse},
      {"geoCompression:positionQuantization", 33, Verdict::Refuse},
      {"general:maxConcurrentThreads", 2147483647, Verdict::Accept},
      // Limited by the code that reads them: stored with a warning.
      {"export:ktxQuality", 999, Verdict::Warn},
      {"export:ktxQuality", -1, Verdict::Warn},
      {"export:ktxCompressionSpeed", 9, Verdict::Warn},
      {"logging:infoLevel", -1, Verdict::Warn},
      {"general:maxConcurrentThreads", -3, Verdict::Warn},
      {"ao:vertexSamples", 5000, Verdict::Warn},
      {"baking:normalMapResolution", 20000, Verdict::Warn},
      // A listed set: other values inside the interval are mapped when read.
      {"baking:sampleCount", 8, Verdict::Accept},
      {"baking:sampleCount", 5, Verdict::Warn},
      // 0 leaves a texture kind out of the export.
      {"export:maxNormalMapResolution", 0, Verdict::Accept},
      {"export:maxNormalMapResolution", -1, Verdict::Refuse},
      {"export:maxNormalMapResolution", 16385, Verdict::Refuse},
  };
  for (const IntCase& c : ints) {
    EXPECT_EQ(checkInt(c.key, c.value).verdict, c.verdict) << c.key << " = " << c.value;
  }
  const double inf = std::numeric_limits<double>::infinity();
  struct RealCase {
    const char* key;
    double value;
    Verdict verdict;
  };
  // Open bounds still demand a finite number: -1e300 passes for forcedDisplacementMin and
  // -infinity does not. NaN needs care because it compares false with everything, so a test of the
  // form "below minimum or above maximum" would let it through. For qualityWeight even infinity
  // only warns, so it can reach the store.
  const RealCase reals[] = {
      {"material:defaultRoughness", 1.0, Verdict::Accept},
      {"material:defaultRoughness", 1.5, Verdict::Refuse},
      {"export:scaling", 0.0, Verdict::Refuse},
      {"export:scaling", std::nan(""), Verdict::Refuse},
      {"baking:forcedDisplacementMin", -1e300, Verdict::Accept},
      {"baking:forcedDisplacementMin", -inf, Verdict::Refuse},
      {"decimation:qualityWeight", inf, Verdict::Warn},
      {"decimation:qualityWeight", -2.5, Verdict::Warn},
      {"segmentation:chartAngleDeg", 400.0, Verdict::Warn},
  };
  for (const RealCase& c : reals) {
    EXPECT_EQ(checkReal(c.key, c.value).verdict, c.verdict) << c.key << " = " << c.value;
  }
  EXPECT_EQ(checkInt("export:jpgQuality", 300).message,
            "Invalid value \"300\" for setting \"export:jpgQuality\": valid range is {1 .. 100}.");
  // A number that is merely warned about appears without quotes, whereas a refused one is quoted.
  EXPECT_EQ(checkInt("export:ktxQuality", 999).message,
            "Value 999 for setting \"export:ktxQuality\" is outside its valid range {0 .. 255}; it is stored and "
            "limited where the setting is used.");
  // A listed set is printed with commas, an interval with two dots.
  EXPECT_EQ(checkInt("baking:sampleCount", 5).message,
            "Value 5 for setting \"baking:sampleCount\" is outside its valid range {1, 4, 8, 16}; it is stored and "
            "limited where the setting is used.");
  // Reals are printed in short form, 1.5 and 0 rather than with padded decimals.
  EXPECT_EQ(checkReal("material:defaultRoughness", 1.5).message,
            "Invalid value \"1.5\" for setting \"material:defaultRoughness\": valid range is {0 .. 1}.");
  // 0 fails because the lower bound is the smallest positive normal double, which in effect means
  // "greater than zero".
  EXPECT_EQ(checkReal("export:scaling", 0.0).message,
            "Invalid value \"0\" for setting \"export:scaling\": valid range is {2.2250738585072014e-308 .. inf}.");
}

// Every default passes its own check, so a run without options and a
// configuration written right after start-up are always accepted.
TEST(SettingValueChecksTest, EveryDefaultIsAccepted) {
  // Reads defaultValue rather than value, so settings changed by other tests do not matter. Flags
  // are left out, as both of their values are valid.
  const auto& store = tsnx::settingsStore();
  for (const auto* s : store.ints) {
    // Null entries are skipped. The name in the failure text tells which default broke its own
    // range, for example after a range was narrowed.
    if (s) EXPECT_EQ(tsnx::checkIntSettingValue(*s, s->defaultValue).verdict, Verdict::Accept) << s->name;
  }
  for (const auto* s : store.doubles) {
    if (s) EXPECT_EQ(tsnx::checkDoubleSettingValue(*s, s->defaultValue).verdict, Verdict::Accept) << s->name;
  }
  for (const auto* s : store.strings) {
    // For text settings this also catches a default that is missing from its own list of allowed
    // words.
    if (s) EXPECT_EQ(tsnx::checkStringSettingValue(*s, s->defaultValue).verdict, Verdict::Accept) << s->name;
  }
}

} // namespace
