// A whole tsnx run with configuration files, self-documentation and metrics.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;

// Replaces every number after " : " by "N", so layouts compare without timings.
std::string withoutNumbers(const std::string& text) {
  // The scan copies characters until it meets " : " followed by a digit or a minus sign. Quoted
  // values after " : " stay as they are, so types, the ID and the version text still take part in
  // the comparison.
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test must come before text[i + 3] is read. A text ending in " : " fails it and is
    // copied unchanged.
    if (text.compare(i, 3, " : ") == 0 && i + 3 < text.size() &&
        (std::isdigit(static_cast<unsigned char>(text[i + 3])) || text[i + 3] == '-')) {
      result += " : N";
      // This puts i on the number's first character, a digit or the minus sign, and the loop below
      // moves it to the last one. The for loop's own step then leaves the number: "t : 0.25,"
      // becomes "t : N,".
      i += 3;
      while (i + 1 < text.size() && (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.')) {
        ++i;
      }
    } else {
      result += text[i];
    }
  }
  return result;
}

// One run takes settings from three sources, the default file, a named file and the command line,
// then writes every kind of output. Each value checked below comes from a different place, which
// shows that no source wipes out another.
TEST(EndToEndTest, ConfigurationMetadataAndMetricsFiles) {
  const std::string folder = makeScratchFolder("end_to_end");
  writeText(folder + "/studio.json", R"({"decimation:method": "edgeLength", "ao:enabled": true, "export:scaling": 2.5})");
  // No argument names this file; the run finds it by its default name in the working folder.
  writeText(folder + "/tsn_config.json", R"({"export:mipmapCount": 3})");

  // The commands run in the order given, so the set value 80 is there when -g prints it and when
  // the configuration is written.
  const auto result = runTsnx(folder, {"--read_config", "studio.json", "-s", "export:jpgQuality", "80", "-g",
                                       "export:jpgQuality", "--write_config", "out/cfg.json", "--selfdocument",
                                       "out/doc.json", "--write_metrics", "out/run.json"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  // Each text is searched for on its own, so the order of the lines is not checked.
  for (const char* line : {"Trying to read default config file \"tsn_config.json\"... Success.\n",
                           "Reading config file \"studio.json\"\n",
                           "Current value for setting \"export:jpgQuality\":\n80\n",
                           "Writing config to file \"out/cfg.json\".\n",
                           "Directory \"out\" does not exist, will be created.\n",
                           "Writing config metadata to file \"out/doc.json\".\n"}) {
    EXPECT_TRUE(contains(result.out, line)) << line << "\n" << result.out;
  }

  const auto config = nlohmann::json::parse(readText(folder + "/out/cfg.json"));
  EXPECT_EQ(config["export:jpgQuality"], 80);
  EXPECT_EQ(config["export:mipmapCount"], 3);
  EXPECT_EQ(config["decimation:method"], "edgeLength");
  EXPECT_EQ(config["ao:enabled"], true);
  EXPECT_EQ(config["export:scaling"], 2.5);
  // Neither file nor the command line sets this one, so 60 is the default.
  EXPECT_EQ(config["general:normalsHardAngleDeg"], 60);
  EXPECT_FALSE(config.contains("general:errorStream")); // hidden, unchanged
  // Every visible setting: bool, real, integer and string minus the hidden ones.
  EXPECT_EQ(config.size(), (38u - 7u) + (22u - 6u) + (62u - 9u) + (38u - 6u));

  // ordered_json keeps the keys in file order. Plain nlohmann::json would sort them by name, and
  // the comparison of titles below could not check the order of the groups.
  const auto documentation = nlohmann::ordered_json::parse(readText(folder + "/out/doc.json"));
  std::vector<std::string> titles;
  for (const auto& [title, group] : documentation.items()) {
    titles.push_back(title);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"General", "Log", "Model Import", "Model Export", "Geometry Compression",
                                              "Material Settings", "Rendering", "Texture Baking", "Compact",
                                              "Ambient Occlusion", "UV Inpainting", "Mesh Decimation", "Remeshing",
                                              "Mesh Segmentation", "Mesh Unwrapping", "Chart Packing", "Flattening",
                                              "Visibility"}));
  // This looks at the raw text because parsing would drop the indentation, which is part of what
  // is checked.
  EXPECT_TRUE(contains(readText(folder + "/out/doc.json"), "  \"Log\": {\n"
                                                           "    \"logging:infoLevel\": {\n"
                                                           "      \"Type\": \"Int\",\n"
                                                           "      \"Default\": \"3\",\n"
                                                           "      \"Valid Range\": \"{0 .. 4}\",\n"
                                                           "      \"Description\": \"logging verbosity (0 = quiet, 4 = debug)\"\n"
                                                           "    }\n"
                                                           "  }"));

  // The expected text has one entry per command in command order, then the global totals. Reading
  // the default file adds no loadConfig entry of its own, and --write_metrics does not list
  // itself.
  std::string expectedMetrics = "{\n    \"ID\" : \"run\",\n    \"results\" : [\n";
  for (const char* name : {"loadConfig", "setSetting", "getSetting", "writeConfig", "writeConfigMetadata"}) {
    expectedMetrics += std::string("    {\n        \"type\" : \"") + name +
                       "\",\n        \"peakMemory\" : N,\n        \"t\" : N\n    },\n";
  }
  expectedMetrics += "    {\n        \"type\" : \"global\",\n        \"peakMemory\" : N,\n        \"t\" : N,\n"
                     "        \"version\" : \"v5.4.3 (";
  // Times and memory differ from run to run, so they are replaced by N before the comparison.
  const std::string metrics = withoutNumbers(readText(folder + "/out/run.json"));
  EXPECT_EQ(metrics.substr(0, expectedMetrics.size()), expectedMetrics) << metrics;
  // The last 17 characters are exactly this closing text. What stands between the version's
  // parentheses is left unchecked.
  EXPECT_EQ(metrics.substr(metrics.size() - 17), ")\"\n    }\n    ]\n}\n") << metrics;
  // The file is read again because the text with N in place of numbers is not valid JSON.
  EXPECT_NO_THROW(nlohmann::json::parse(readText(folder + "/out/run.json")));

  // A second run from the written file restores the same values.
  std::filesystem::remove(folder + "/tsn_config.json");
  // With the default file gone, the mipmap count of 3 can only come from out/cfg.json. Comparing
  // the two files as text also covers key order and number formatting.
  const auto second = runTsnx(folder, {"--read_config", "out/cfg.json", "--write_config", "out/cfg2.json"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(readText(folder + "/out/cfg2.json"), readText(folder + "/out/cfg.json"));
}

TEST(EndToEndTest, LegacyDefaultConfigFile) {
  const std::string folder = makeScratchFolder("legacy");
  writeText(folder + "/yqe_config.json", R"({"export:jpgQuality": 70})");
  // Only the old file name exists in the folder, yet the log line still speaks of
  // "tsn_config.json".
  const auto result = runTsnx(folder, {"-g", "export:jpgQuality"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "Trying to read default config file \"tsn_config.json\"... Success.\n"))
      << result.out;
  // The warning and its conversion hint, on standard error.
  EXPECT_EQ(result.err,
            "WARNING: Found config file with legacy default name \"yqe_config.json\".\n"
            "To convert to the new format, use \"tsnx --read_config yqe_config.json --write_config "
            "\"tsn_config.json\"\".\n");
  // The pattern is the end of the line that -g prints before the value, so a 70 elsewhere in the
  // output does not match.
  EXPECT_TRUE(contains(result.out, "\":\n70\n")) << result.out;
}

TEST(EndToEndTest, BadDefaultConfigIsReportedAndTheRunGoesOn) {
  const std::string folder = makeScratchFolder("bad_default");
  // 1e400 is valid JSON syntax but lies beyond the largest double, about 1.8e308, so parsing fails
  // on the number's range.
  writeText(folder + "/tsn_config.json", R"({"export:jpgQuality": 1e400})");
  const auto result = runTsnx(folder, {"-g", "export:jpgQuality"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "ERROR: Error when parsing config file: number out of range.\n");
  // The setting keeps its default of 90, as nothing from the rejected file is applied.
  EXPECT_TRUE(contains(result.out, "\":\n90\n")) << result.out;
}

TEST(EndToEndTest, ProgressLinesOnStandardOutput) {
  const std::string folder = makeScratchFolder("progress");
  const auto result = runTsnx(folder, {"-s", "general:progressStream", "stdout", "-g", "ao:enabled"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The set command redirects the channel while it runs, so its clocked line
  // is the first one shown.
  const std::size_t clocked = result.out.find("clocked \"");
  const std::size_t execute = result.out.find("execute \"getSetting\"\n");
  // Both positions must be found before they are compared: npos is the largest size_t, so a
  // missing execute line would otherwise pass the "less than" check.
  ASSERT_NE(clocked, std::string::npos) << result.out;
  ASSERT_NE(execute, std::string::npos) << result.out;
  EXPECT_LT(clocked, execute);
  // Searching from the execute line on skips the set command's clocked line and finds the one that
  // follows getSetting.
  EXPECT_NE(result.out.find("clocked \"", execute), std::string::npos);
}

} // namespace
