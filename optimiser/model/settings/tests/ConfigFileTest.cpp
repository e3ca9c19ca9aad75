/*
 * Feeds JSON text to the config reader and writer and compares the exact log text, the returned
 * result and the settings left behind. Input takes two routes: string streams into readConfig, and
 * files on disk into loadConfigFile, which wraps the outcome in a status. Applied values land in
 * one process-wide settings store, so each test runs under a fixture that puts the defaults back
 * afterwards. The output side is checked both as parsed JSON and as raw text, because layout and
 * key order matter too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "SettingsTestSupport.h"
#include "settings/ConfigFile.h"
#include "testsupport/ScratchDirectory.h"

namespace {

using tsnx::testing::CapturedLog;
using tsnx::testing::restoreSettingDefaults;

// The restore happens after a whole test, not after each case in a loop, so values applied by one
// case stay visible to the next case of the same test.
struct Fixture : ::testing::Test {
  void TearDown() override { restoreSettingDefaults(); }
};
using ConfigFileTest = Fixture;

// Drops the reader's result; tests that use this helper judge a load by its log and the stored
// values alone.
void read(const std::string& text) {
  std::istringstream stream(text);
  tsnx::readConfig(stream);
}

TEST_F(ConfigFileTest, ReadingRulesAndMessages) {
  struct Case {
    const char* text;
    const char* errors;
  };
  // Each row pairs an input with the complete error text, so an extra message fails as well. Two
  // rows look alike but fail at different stages: 1e12 is a valid JSON number that does not fit an
  // int, so the setting's conversion reports it, while 1e400 exceeds the range of a double and
  // already stops the parser.
  const Case cases[] = {
      {"", "ERROR: Error when parsing config file: syntax error at line 1 near: \n"},
      {"{\"a\":1,}", "ERROR: Error when parsing config file: syntax error at line 1 near: }\n"},
      {"[1, 2]", "ERROR: Invalid config JSON, root must be an object.\n"},
      {"{\"ao:enabled\": 1}", "ERROR: Unable to interpret given value \"1\" as boolean flag.\n"},
      {"{\"export:scaling\": \"big\"}", "ERROR: Unable to interpret given value \"big\" as number.\n"},
      {"{\"export:jpgQuality\": [1]}", "ERROR: Unable to interpret given value \"array\" as number.\n"},
      {"{\"export:jpgQuality\": 1e12}", "ERROR: Unable to interpret given value \"1000000000000\" as number.\n"},
      {"{\"export:jpgQuality\": 1e400}", "ERROR: Error when parsing config file: number out of range.\n"},
      {"{\"ao:enabled\": true, \"no:such\": 1, \"export:jpgQuality\": 2.9}",
       "ERROR: No setting found with given name \"no:such\"\n"},
  };
  for (const Case& c : cases) {
    // A new capture per case keeps messages of earlier rows out of the comparison.
    CapturedLog log;
    read(c.text);
    EXPECT_EQ(log.error.str(), c.errors) << c.text;
  }
  // The last case applied its valid members around the unknown key.
  EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::AoEnabled)->value);
  // 2.9 is cut to 2, and 2 lies in the valid range 1 to 100, so it is stored. An unknown key costs
  // only its own member.
  EXPECT_EQ(tsnx::getIntSetting(tsnx::IntSettingId::ExportJpgQuality)->value, 2);
}

TEST_F(ConfigFileTest, ValueConversions) {
  CapturedLog log;
  // Free-text string settings take any value in its text form; integers are
  // truncated toward zero (a truncated value is checked like any other).
  read(R"({"export:jpgQuality": 42.9, "export:mipmapCount": -2.9, "export:scaling": 0.25,
           "decimation:defaultTarget": true, "export:textureMapFilePrefix": 0.1, "rendering:cameraPosition": [1],
           "rendering:cameraUpVector": {"a": 1}, "material:defaultBaseColor": null,
           "compact:removeSmallFeatures": 1e20})");
  // No conversion here may log anything. Real numbers turned into text carry up to 17 significant
  // digits, which is why 0.1 becomes 0.10000000000000001 and 1e20 becomes 1e+20. Arrays and
  // objects become just the name of their JSON type, without their contents.
  EXPECT_EQ(log.error.str(), "");
  EXPECT_EQ(tsnx::getIntSetting(tsnx::IntSettingId::ExportJpgQuality)->value, 42);
  EXPECT_EQ(tsnx::getIntSetting(tsnx::IntSettingId::ExportMipmapCount)->value, -2);
  EXPECT_EQ(tsnx::getDoubleSetting(tsnx::DoubleSettingId::ExportScaling)->value, 0.25);
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::DecimationDefaultTarget)->value, "true");
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::ExportTextureMapFilePrefix)->value, "0.10000000000000001");
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::RenderingCameraPosition)->value, "array");
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::RenderingCameraUpVector)->value, "object");
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::MaterialDefaultBaseColor)->value, "null");
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::CompactRemoveSmallFeatures)->value, "1e+20");
}

// Separates the two outcomes of a value check: a refused value is logged as an error, leaves the
// setting untouched and makes the load return false, while a value that only draws a warning is
// stored as given.
TEST_F(ConfigFileTest, RefusedValuesAreSkippedAndFailTheLoad) {
  CapturedLog log;
  std::istringstream stream(R"({"ao:enabled": true, "export:geometryCompression": "Draco",
                                "export:jpgQuality": 300, "export:ktxQuality": 999, "unwrapping:method": true})");
  // The false result does not mean that nothing was applied: the accepted members of the same text
  // are already in the store.
  EXPECT_FALSE(tsnx::readConfig(stream));
  // The last message shows that a JSON true given to a text setting is first turned into the word
  // "true" and then checked against the allowed words.
  EXPECT_EQ(log.error.str(),
            "ERROR: Invalid value \"Draco\" for setting \"export:geometryCompression\": allowed values are none, "
            "draco, dracoLossy.\n"
            "ERROR: Invalid value \"300\" for setting \"export:jpgQuality\": valid range is {1 .. 100}.\n"
            "ERROR: Invalid value \"true\" for setting \"unwrapping:method\": allowed values are isometric, "
            "forwardBijective, fixedBoundary, fastConformal, conformal.\n");
  EXPECT_EQ(log.warning.str(),
            "WARNING: Value 999 for setting \"export:ktxQuality\" is outside its valid range {0 .. 255}; it is stored "
            "and limited where the setting is used.\n");
  // The members around the refused ones still apply.
  EXPECT_TRUE(tsnx::getBoolSetting(tsnx::BoolSettingId::AoEnabled)->value);
  EXPECT_EQ(tsnx::getIntSetting(tsnx::IntSettingId::ExportKtxQuality)->value, 999);
  // 300 was refused, so the default of 90 is still there; the value is not clamped to 100.
  EXPECT_EQ(tsnx::getIntSetting(tsnx::IntSettingId::ExportJpgQuality)->value, 90);
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::ExportGeometryCompression)->value, "none");

  const tsnx::test::ScratchDirectory scratch("config_refused");
  const std::string path = scratch.file("tsn_config_refused_test.json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before loadConfigFile opens it.
  std::ofstream(path) << R"({"export:baseColorMapFormat": "JPG"})";
  const tsn::Status status = tsnx::loadConfigFile(path);
  EXPECT_EQ(status.code(), 4);
  EXPECT_STREQ(status.message(), ("Config file \"" + path + "\" holds setting values that were refused.").c_str());
  std::filesystem::remove(path);
}

// The root object counts as a level. With limit arrays inside it the depth is limit + 1 and the
// text is refused; with limit - 1 arrays the depth is exactly limit and it passes.
TEST_F(ConfigFileTest, DeepNestingIsRefusedBeforeParsing) {
  struct Case {
    std::string text;
    bool refused;
  };
  const std::size_t limit = tsnx::kMaxConfigNesting;
  const Case cases[] = {
      {std::string(50000, '{'), true},
      {"{\"a\": " + std::string(50000, '[') + std::string(50000, ']') + "}", true},
      {"{\"a\": " + std::string(limit, '[') + std::string(limit, ']') + "}", true},
      {"{\"a\": " + std::string(limit - 1, '[') + std::string(limit - 1, ']') + "}", false},
      // Brackets inside strings do not count; anything after the value is ignored.
      {"{\"export:textureMapFilePrefix\": \"" + std::string(50000, '[') + "\\\"\"}" + std::string(50000, '['),
       false},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    std::istringstream stream(c.text);
    // The result is true even for texts refused for their depth. It reports refused setting
    // values, not parse trouble, so a caller has to look at the log for the latter.
    EXPECT_TRUE(tsnx::readConfig(stream));
    const std::string message = "ERROR: Error when parsing config file: nesting deeper than " +
                                std::to_string(limit) + " levels.\n";
    // Only the nesting message counts as a refusal; an accepted text may still log something else,
    // such as the unknown key "a". The text is cut to 40 characters to keep a failure report
    // readable.
    EXPECT_EQ(log.error.str() == message, c.refused) << c.text.substr(0, 40) << " " << log.error.str();
  }
  // Proves that the last case was really applied: all 50000 brackets and the escaped quote arrive
  // as the value, although more brackets follow the closing brace.
  EXPECT_EQ(tsnx::getStringSetting(tsnx::StringSettingId::ExportTextureMapFilePrefix)->value,
            std::string(50000, '[') + "\"");
}

TEST_F(ConfigFileTest, LogLevelChangesMidFile) {
  // Members apply in key order: "aa:bad" is reported under the old level,
  // "zz:bad" (after logging:infoLevel) is not.
  CapturedLog log;
  read(R"({"zz:bad": 1, "logging:infoLevel": 0, "aa:bad": 1})");
  EXPECT_EQ(log.error.str(), "ERROR: No setting found with given name \"aa:bad\"\n");
  // The text left the level at 0, which silences errors as well; 3 is the default.
  tsnx::setIntSetting(tsnx::IntSettingId::LoggingInfoLevel, 3);
}

TEST_F(ConfigFileTest, WritingAfterStartUpHoldsExactlyTheVisibleSettings) {
  std::ostringstream text;
  tsnx::writeConfig(text);
  const auto written = nlohmann::json::parse(text.str());
  const auto& store = tsnx::settingsStore();
  // Entries may be null, hence the guard. Each comparison yields 0 or 1, so the sum is the number
  // of settings that are not hidden.
  std::size_t visible = 0;
  for (const auto* s : store.bools) visible += s && !s->hidden;
  for (const auto* s : store.ints) visible += s && !s->hidden;
  for (const auto* s : store.doubles) visible += s && !s->hidden;
  for (const auto* s : store.strings) visible += s && !s->hidden;
  EXPECT_EQ(written.size(), visible);
  EXPECT_FALSE(written.contains("export:writeInfo"));
  EXPECT_EQ(written["general:maxConcurrentThreads"], 0);
  // The 24 characters pin the indent of two spaces and the first key.
  EXPECT_EQ(text.str().substr(0, 24), "{\n  \"ao:enabled\": false,");
  EXPECT_EQ(text.str().back(), '\n');

  // A hidden setting is missing while it holds its default, but is written once it has been
  // changed; otherwise the change would be lost on the next load.
  tsnx::setBoolSetting(tsnx::BoolSettingId::ExportWriteInfo, true);
  std::ostringstream changed;
  tsnx::writeConfig(changed);
  EXPECT_EQ(nlohmann::json::parse(changed.str())["export:writeInfo"], true);
}

TEST_F(ConfigFileTest, NonFiniteRealIsLeftOutAndExistingFileSurvivesFailures) {
  const tsnx::test::ScratchDirectory scratch("config_writer");
  const std::string path = scratch.file("tsn_config_writer_test.json");
  // The setters let non-finite values into the store, so the writer has to deal with them itself.
  // JSON has no notation for NaN or infinity, and writing them would produce a file that cannot be
  // read back.
  tsnx::setDoubleSetting(tsnx::DoubleSettingId::DecimationQualityWeight, std::nan(""));
  tsnx::setDoubleSetting(tsnx::DoubleSettingId::ExportScaling, std::numeric_limits<double>::infinity());
  tsnx::setIntSetting(tsnx::IntSettingId::ExportJpgQuality, 55);
  {
    CapturedLog log;
    tsnx::writeConfigFile(path);
    EXPECT_EQ(log.error.str(),
              "ERROR: Setting \"decimation:qualityWeight\" is not finite and is not written to the config file.\n"
              "ERROR: Setting \"export:scaling\" is not finite and is not written to the config file.\n");
  }
  std::ifstream in(path);
  const auto written = nlohmann::json::parse(in);
  EXPECT_FALSE(written.contains("export:scaling"));
  EXPECT_FALSE(written.contains("decimation:qualityWeight"));
  // Leaving out two settings must not cost the others.
  EXPECT_EQ(written["export:jpgQuality"], 55);

  // With the defaults back, jpgQuality is 90 again, so the 55 found after loading can only come
  // from the file.
  restoreSettingDefaults();
  CapturedLog log;
  EXPECT_EQ(tsnx::loadConfigFile(path).code(), 0);
  EXPECT_EQ(tsnx::getIntSetting(tsnx::IntSettingId::ExportJpgQuality)->value, 55);
  std::filesystem::remove(path);

  // The writers report an unopenable path through the error log, while the loader below returns it
  // as a status.
  tsnx::writeConfigFile("/nonexistent-folder/cfg.json");
  tsnx::writeConfigMetadataFile("/nonexistent-folder/doc.json");
  EXPECT_EQ(log.error.str(),
            "ERROR: Failed to open file \"/nonexistent-folder/cfg.json\" for writing config.\n"
            "ERROR: Failed to open file \"/nonexistent-folder/doc.json\" for writing config metadata.\n");
  const tsn::Status missing = tsnx::loadConfigFile("/nonexistent-folder/cfg.json");
  // The code is 4 here and also for refused values, so only the message tells the two apart.
  EXPECT_EQ(missing.code(), 4);
  EXPECT_STREQ(missing.message(), "Cannot read config file \"/nonexistent-folder/cfg.json\".");
}

// Compares fragments of the generated documentation literally, so indentation, field order and
// number formatting are all part of what is checked.
TEST_F(ConfigFileTest, SelfDocumentation) {
  std::string text;
  tsnx::makeConfigMetadata(text);
  EXPECT_NE(text.find("  \"Log\": {\n"
                      "    \"logging:infoLevel\": {\n"
                      "      \"Type\": \"Int\",\n"
                      "      \"Default\": \"3\",\n"
                      "      \"Valid Range\": \"{0 .. 4}\",\n"
                      "      \"Description\": \"logging verbosity (0 = quiet, 4 = debug)\"\n"
                      "    }\n"
                      "  },\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(0, 15), "{\n  \"General\": ");
  // Real bounds are written as short as they read back (0.1, not
  // 0.10000000000000001), so no range shows a binary fraction's tail.
  for (const char* tail : {"00000000", "99999999"}) {
    EXPECT_EQ(text.find(tail), std::string::npos) << tail;
  }
  EXPECT_EQ(text.substr(text.size() - 6), "\n  }}\n");
  // An open end of a range is printed as inf, for integers too. A real that must be positive shows
  // the smallest normal double as its lower bound, since the printed ranges include their ends.
  for (const char* part : {
           "\"general:maxConcurrentThreads\": {\n      \"Type\": \"Int\",\n      \"Default\": \"0\",\n"
           "      \"Valid Range\": \"{0 .. inf}\"",
           "\"Valid Range\": \"{1, 4, 8, 16}\"",
           "\"Valid Range\": \"{0 .. 0.1}\"",
           "\"baking:normalMapScale\": {\n      \"Type\": \"Real\",\n      \"Default\": \"1\",\n"
           "      \"Valid Range\": \"{2.2250738585072014e-308 .. inf}\"",
           "\"baking:forcedDisplacementMin\": {\n      \"Type\": \"Real\",\n      \"Default\": \"0\",\n"
           "      \"Valid Range\": \"{-inf .. inf}\"",
           "\"Default\": \"0.005\"",
           "\"Default\": \"130\"",
           "\"ao:enabled\": {\n      \"Type\": \"Flag\",\n      \"Default\": \"false\",\n"
           "      \"Valid Range\": \"{true, false}\",\n"
           "      \"Description\": \"turns AO (Ambient Occlusion) generation on/off\"\n    }",
       }) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // Hidden settings are never documented.
  for (const char* hidden : {"decimation:qualityWeight", "compact:decimationRerunIncrement", "packing:chartPadding",
                             "inpainting:normalMapRadius", "baking:maxCageDistance",
                             "baking:skipNormalsRoughnessThreshold", "general:errorStream", "export:writeInfo"}) {
    EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
  }
  // Documentation reads defaults, never current values.
  tsnx::setIntSetting(tsnx::IntSettingId::ExportJpgQuality, 12);
  std::string again;
  tsnx::makeConfigMetadata(again);
  // jpgQuality is now 12 instead of 90, so equal text shows that current values do not leak in.
  EXPECT_EQ(again, text);
  // The fragment checks alone would not notice a missing comma or brace elsewhere; this one covers
  // the syntax of the whole text.
  EXPECT_TRUE(nlohmann::ordered_json::accept(text));
}

} // namespace
