// tsnx as a user runs it: one child process per command line.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "ChildProcess.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

using tsnx::test::contains;

// "<8 hex>, <Mmm dd yyyy>, <hh:mm:ss>)" as the compiler's date and time give them.
bool isVersionDetails(const std::string& text) {
  // Each letter stands for a class of character and the rest for itself: h is a lowercase hex
  // digit, A and a are upper and lower case letters, d is a digit. D also allows a space, because
  // the compiler's date pads a one-digit day with one.
  const std::string shape = "hhhhhhhh, Aaa Dd dddd, dd:dd:dd)";
  // Equal lengths keep text[i] within bounds in the loop and rule out trailing characters.
  if (text.size() != shape.size()) {
    return false;
  }
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    bool ok = false;
    switch (shape[i]) {
    // The casts are needed because the character tests are undefined for a negative char.
    case 'h': ok = std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c)); break;
    case 'A': ok = std::isupper(static_cast<unsigned char>(c)); break;
    case 'a': ok = std::islower(static_cast<unsigned char>(c)); break;
    case 'D': ok = c == ' ' || std::isdigit(static_cast<unsigned char>(c)); break;
    case 'd': ok = std::isdigit(static_cast<unsigned char>(c)); break;
    default: ok = c == shape[i];
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

// The table below expects this hint on standard output, while the error it follows goes to
// standard error.
const std::string kHint = "Use --help to list syntax and available options.\n";
const std::string kEmptyWarning =
    "WARNING: Empty processing command pipeline. Not doing anything (use -h for help).\n";

TEST(CommandLineTest, BannerAndEmptyPipeline) {
  // A new folder holds no tsn_config.json, which the "Not found." line at the end relies on.
  const std::string folder = makeScratchFolder("empty");
  const auto result = runTsnx(folder, {});
  EXPECT_EQ(result.exitCode, 0);
  // The warning goes to standard error; the banner and messages to standard
  // output.
  EXPECT_EQ(result.err, kEmptyWarning);
  const std::string rule(73, '=');
  const std::string title = std::string(23, ' ') + "tsnx - The Tessoran CLI" + std::string(29, ' ');
  const std::string versionStart = std::string(17, ' ') + "v5.4.3 (";
  ASSERT_EQ(result.out.compare(0, rule.size() + title.size() + 2, rule + "\n" + title + "\n"), 0) << result.out;
  // The 2 counts the line ends after the rule and the title, so this is the offset at which the
  // version line starts.
  const std::size_t versionAt = rule.size() + title.size() + 2;
  ASSERT_EQ(result.out.compare(versionAt, versionStart.size(), versionStart), 0) << result.out;
  // The hash, date and time differ from build to build. The line's end is therefore searched for,
  // and the part after the fixed start is checked by shape and not by text.
  const std::size_t end = result.out.find('\n', versionAt);
  ASSERT_NE(end, std::string::npos);
  EXPECT_TRUE(isVersionDetails(result.out.substr(versionAt + versionStart.size(), end - versionAt - versionStart.size())))
      << result.out;
  ASSERT_EQ(result.out.compare(end + 1, rule.size() + 1, rule + "\n"), 0) << result.out;
  const std::size_t bannerLength = end + 1 + rule.size() + 1;
  // Comparing everything after the banner, and not a part of it, also shows that nothing else was
  // printed.
  EXPECT_EQ(result.out.substr(bannerLength),
            "Trying to read default config file \"tsn_config.json\"... Not found.\n\n");
}

TEST(CommandLineTest, TableOfCommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> outParts;
    std::vector<std::string> errParts;
    // Text that must not be on standard output. "Trying to read" here shows that a faulty command
    // line is refused before the default config file is looked for.
    std::vector<std::string> outAbsent;
  };
  // Commands run from left to right and stop at the first failure: with -g, -d, -g the first
  // setting is printed, -d fails for want of a model, and ao:enabled does not appear. A bad view
  // matrix, 11 numbers where 12 are needed, is reported but does not stop the run, so the exit
  // code is 0. Flags accept " TRUE " with its spaces and capitals, and "-0" as false, but not
  // "-01".
  const std::vector<Case> cases = {
      {{"-h"},
       0,
       {"Usage: ", "_______________________General_______________________",
        "__________________Common Operations__________________", "__________________Colors Assignment__________________",
        "__________________Mesh Modification__________________", "______________________Rendering______________________",
        "-i [ --import ] arg", "lists all available parameters"},
       {},
       {"WARNING", "--qa"}},
      {{"model.glb"}, 1, {kHint}, {"ERROR: invalid argument 'model.glb'\n"}, {"Trying to read"}},
      {{"-i", "a.obj", "b.obj"}, 1, {kHint}, {"ERROR: invalid argument 'b.obj'\n"}, {"Trying to read"}},
      {{"--nosuch"}, 1, {kHint}, {"ERROR: unrecognised option '--nosuch'\n"}, {}},
      // The option library's message would never be finished for this name.
      {{"-%canonical_option%"}, 1, {kHint}, {"ERROR: invalid argument '-%canonical_option%'\n"}, {"Trying to read"}},
      {{"--pop=1"}, 1, {kHint}, {"ERROR: ", "pop"}, {"Trying to read"}},
      {{"-s", "logging:infoLevel"}, 1, {kHint}, {"ERROR: Missing value for option 'set'.\n"}, {"Current value"}},
      {{"-s", "decimation:qualityWeight", "-2.5", "-g", "decimation:qualityWeight"},
       0,
       {"Current value for setting \"decimation:qualityWeight\":\n-2.5\n"},
       {},
       {}},
      {{"-s", "logging:infoLevel", "2.5"}, 1, {}, {"ERROR: Unable to interpret given value \"2.5\" as number.\n"}, {}},
      {{"-s", "decimation:preserveMaterialBorders", " TRUE ", "-g", "decimation:preserveMaterialBorders"},
       0,
       {":\ntrue\n"},
       {},
       {}},
      {{"-s", "decimation:preserveMaterialBorders", "-01"},
       1,
       {},
       {"ERROR: Unable to interpret given value \"-01\" as boolean flag.\n"},
       {}},
      {{"-s", "decimation:preserveMaterialBorders", "-0", "-g", "decimation:preserveMaterialBorders"},
       0,
       {":\nfalse\n"},
       {},
       {}},
      {{"-g", "nosuch:name"}, 1, {}, {"ERROR: No setting found with given name \"nosuch:name\"\n\n"}, {}},
      {{"-s", "nosuch:name", "1"}, 1, {}, {"ERROR: No setting found with given name \"nosuch:name\"\n"}, {}},
      {{"-v", "1 2 3 4 5 6 7 8 9 10 11", "-g", "ao:enabled"},
       0,
       {"Current value for setting \"ao:enabled\":\nfalse\n"},
       {"ERROR: Specified view matrix parameter is not valid, unable to set view matrix. Please use a "
        "whitespace-separated string (using quotes), holding 12 (doubleing-point or integer) values.\n"},
       {}},
      {{"--render_turntable", "dir", "abc"}, 1, {kHint}, {"ERROR: bad lexical cast"}, {}},
      {{"-d", "v:50%"}, 1, {}, {"ERROR: There is no model to simplify.\n"}, {}},
      {{"-d", "v:150%"}, 1, {}, {"ERROR: Decimation target percentage must be between 0 and 100.\n"}, {}},
      {{"-g", "export:jpgQuality", "-d", "v:50%", "-g", "ao:enabled"},
       1,
       {"\"export:jpgQuality\":\n90\n"},
       {"There is no model to simplify."},
       {"ao:enabled"}},
      {{"-b", "--pop"}, 1, {}, {"ERROR: There must be at least two meshes for transferring attributes.\n"}, {}},
      {{"-s", "logging:infoLevel", "0", "-g", "x:y"}, 1, {}, {}, {"No setting"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& argument : c.arguments) {
      // The brackets make spaces and empty arguments visible in a failure message.
      line += "[" + argument + "] ";
    }
    SCOPED_TRACE(line);
    // The name is the same for each case, so the folder is emptied every time and no case sees the
    // files of an earlier one.
    const std::string folder = makeScratchFolder("table");
    const auto result = runTsnx(folder, c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    // The parts are looked for separately, so their order and the text between them are left open.
    for (const auto& part : c.outParts) {
      EXPECT_TRUE(contains(result.out, part)) << part << "\n--- stdout:\n" << result.out;
    }
    for (const auto& part : c.errParts) {
      EXPECT_TRUE(contains(result.err, part)) << part << "\n--- stderr:\n" << result.err;
    }
    for (const auto& part : c.outAbsent) {
      EXPECT_FALSE(contains(result.out, part)) << part << "\n--- stdout:\n" << result.out;
    }
  }
}

TEST(CommandLineTest, LogLevelZeroSilencesEverythingAfterIt) {
  const std::string folder = makeScratchFolder("quiet");
  // The same line without the failing -g exits with 0, which ties the exit code 1 of the other run
  // to the unknown setting.
  const auto loud = runTsnx(folder, {"-s", "logging:infoLevel", "0"});
  const auto result = runTsnx(folder, {"-s", "logging:infoLevel", "0", "-g", "x:y"});
  // The log level hides the message but not the failure: a caller still sees it in the exit code.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "");
  // The level the command line asks for holds from the start: no banner, no
  // default-config line.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(loud.exitCode, 0);
}

TEST(CommandLineTest, MetricsFileNames) {
  struct Case {
    std::vector<std::string> arguments;
    std::string file;
    std::string id;
    int exitCode = 0;
  };
  // Without a value the name is tsn_metrics.json. A plain word is put into the pattern, so x gives
  // metrics_x.json with the ID x. A path ending in .json is used as it stands, folders included,
  // and its ID is the file name without the extension: nested/dir/run.json gives run. An empty
  // value passed as an argument of its own writes no file but is no error.
  const std::vector<Case> cases = {
      {{"--write_metrics"}, "tsn_metrics.json", "tsn_metrics"},
      {{"--write_metrics=x"}, "metrics_x.json", "x"},
      {{"--write_metrics=nested/dir/run.json"}, "nested/dir/run.json", "run"},
      // The option library refuses an empty value after '=': no file.
      {{"--write_metrics="}, "", "", 1},
      {{"--write_metrics", ""}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const std::string folder = makeScratchFolder("metrics");
    const auto result = runTsnx(folder, c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    std::vector<std::string> written;
    // The whole tree is listed, so a file under a wrong name or in a wrong folder shows up as
    // well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        // Paths are made relative to the scratch folder so that they compare with the table's
        // names.
        written.push_back(std::filesystem::relative(entry.path(), folder).string());
      }
    }
    if (c.file.empty()) {
      EXPECT_TRUE(written.empty());
      continue;
    }
    // Exactly one file, under the expected name; the ASSERT stops here because the text read next
    // comes from it.
    ASSERT_EQ(written, std::vector<std::string>{c.file});
    const std::string text = tsnx::testing::readText(folder + "/" + c.file);
    EXPECT_TRUE(contains(text, "\"ID\" : \"" + c.id + "\",\n")) << text;
    EXPECT_TRUE(contains(text, "\"type\" : \"global\"")) << text;
  }
  const std::string folder = makeScratchFolder("metrics_dir");
  // The folder is new, so "out" cannot exist yet and tsnx has to announce that it creates it.
  const auto result = runTsnx(folder, {"--write_metrics=out/a.json"});
  EXPECT_TRUE(contains(result.out, "Directory \"out\" does not exist, will be created.\n")) << result.out;
}

} // namespace
