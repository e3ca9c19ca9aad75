/*
 * Exercises the log channels: which level lets a message through, when colour codes are added, and
 * how a target name becomes a stream. Levels, targets and the terminal flag are process-wide, so
 * tests capture or save them first and put them back at the end. Output goes either to captured
 * string streams or to real files in the temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "SettingsTestSupport.h"
#include "settings/Logging.h"

namespace {

using tsnx::testing::CapturedLog;

// The process id keeps test runs that go on at the same time from sharing a file.
std::string scratchPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("tsn_logging_test_" + std::to_string(getpid()) + "_" + name))
      .string();
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LoggingTest, LevelTable) {
  struct Case {
    int level;
    const char* error;
    const char* warning;
    const char* info;
  };
  const Case cases[] = {
      {0, "", "", ""},
      {1, "ERROR: e\n", "", ""},
      {2, "ERROR: e\n", "WARNING: w\n", ""},
      {3, "ERROR: e\n", "WARNING: w\n", "i\n"},
      {4, "ERROR: e\n", "WARNING: w\n", "i\nd\n"},
  };
  // The number passed to a log call is the lowest level at which it appears: logInfo(4) is dropped
  // at level 3. A message with number 0 stays hidden even at level 4.
  for (const Case& c : cases) {
    CapturedLog log;
    tsn::setLogLevel(c.level);
    tsnx::logError(1) << "e" << std::endl;
    tsnx::logWarning(2) << "w" << std::endl;
    tsnx::logInfo(3) << "i" << std::endl;
    tsnx::logInfo(4) << "d" << std::endl;
    tsnx::logInfo(0) << "never" << std::endl;
    EXPECT_EQ(log.error.str(), c.error) << c.level;
    EXPECT_EQ(log.warning.str(), c.warning) << c.level;
    EXPECT_EQ(log.info.str(), c.info) << c.level;
  }
  tsn::setLogLevel(3);
}

TEST(LoggingTest, ColourOnlyOnATerminalStandardStream) {
  auto& colors = tsnx::ConsoleColors::instance();
  const bool wasTerminal = colors.stdoutIsTerminal;
  std::ostringstream captured;
  // Only the buffer is swapped. The stream is still the object std::cout, which the colour code
  // recognises, while its output lands in the string.
  std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
  std::ostream& previousWarning = tsn::warningStream();
  tsn::setWarningStream(std::cout);

  colors.stdoutIsTerminal = true;
  tsnx::logWarning(2) << "careful" << std::endl;
  colors.setStyle(std::cout, tsnx::ConsoleColors::Bold | tsnx::ConsoleColors::Underline);
  colors.setColor(std::cout, 9);
  // The yellow code 33 and the default-colour code 39 enclose the prefix only; the message itself
  // stays uncoloured.
  EXPECT_EQ(captured.str(), "\x1b[33mWARNING: \x1b[39mcareful\n\x1b[1m\x1b[23m\x1b[4m\x1b[29m\x1b[m");

  captured.str("");
  colors.stdoutIsTerminal = false;
  tsnx::logWarning(2) << "careful" << std::endl;
  EXPECT_EQ(captured.str(), "WARNING: careful\n");

  // A stream that is not a standard stream never gets colour codes.
  std::ostringstream file;
  colors.stdoutIsTerminal = true;
  colors.setColor(file, 1);
  colors.resetColor(file);
  EXPECT_EQ(file.str(), "");

  colors.stdoutIsTerminal = wasTerminal;
  tsn::setWarningStream(previousWarning);
  // Must happen before captured goes out of scope, or std::cout would keep writing to a destroyed
  // buffer.
  std::cout.rdbuf(previous);
}

TEST(LoggingTest, FileTargetsAreSharedAndFailuresRemembered) {
  CapturedLog log;
  const std::string shared = scratchPath("shared.log");
  { std::ofstream(shared) << "old contents"; }
  tsnx::setInfoLogTarget(shared);
  tsnx::setWarningLogTarget(shared);
  tsnx::logInfo(3) << "info line" << std::endl;
  tsnx::logWarning(2) << "warning line" << std::endl;
  EXPECT_EQ(readText(shared), "info line\nWARNING: warning line\n"); // truncated once, both channels

  // An unopenable target: the error goes to the old error target, and from
  // then on errors are shown nowhere; naming it again prints nothing.
  const std::string missing = scratchPath("missing-folder") + "/errors.log";
  tsnx::setErrorLogTarget(missing);
  EXPECT_EQ(log.error.str(), "ERROR: Error opening " + missing + "\n");
  tsnx::logError(1) << "lost" << std::endl;
  tsnx::setErrorLogTarget(missing);
  EXPECT_EQ(log.error.str(), "ERROR: Error opening " + missing + "\n");

  EXPECT_EQ(&tsnx::resolveLogTarget("none"), &tsnx::nullStream());
  EXPECT_EQ(&tsnx::resolveLogTarget("stdout"), &std::cout);
  EXPECT_EQ(&tsnx::resolveLogTarget("stderr"), &std::cerr);
  // One path gives one stream. Two separate streams on the same file would each keep their own
  // write position and overwrite one another.
  EXPECT_EQ(&tsnx::resolveLogTarget(shared), &tsnx::resolveLogTarget(shared));
  std::filesystem::remove(shared);
}

TEST(LoggingTest, ProgressChannelIsSilentUntilSet) {
  // Holds only while no earlier test in the process leaves a progress target set.
  EXPECT_EQ(&tsnx::progressStream(), &tsnx::nullStream());
  tsnx::nullStream() << "anything" << 12 << std::endl; // accepted, shown nowhere
  EXPECT_TRUE(tsnx::nullStream().good());
}

} // namespace
