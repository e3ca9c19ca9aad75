// On a terminal the warning prefix is coloured and long operations draw
// their console bar; piped, the prefix is plain, warnings stay on standard
// error and no bar is drawn unless TSNX_PROGRESS_BAR=1 asks for it.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// Runs tsnx in `folder` with standard output and error on a pseudo-terminal
// and returns what the terminal showed; `exitCode` gets the exit code.
std::string runOnTerminal(const std::string& folder, const std::vector<std::string>& arguments, int& exitCode) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "<no pseudo-terminal>";
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    dup2(slave, 1);
    dup2(slave, 2);
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(TSNX_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(TSNX_PROGRAM, argv.data());
    _exit(127);
  }
  close(slave);
  std::string output;
  char buffer[4096];
  ssize_t count;
  while ((count = read(master, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(count));
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// A 30 x 30 grid of quads, enough faces for a decimation to draw its bar.
void writeGrid(const std::string& path) {
  std::string text;
  const int n = 30;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 3) + "\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1;
      text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 2) + "\n";
      text += "f " + std::to_string(a) + " " + std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) + "\n";
    }
  tsnx::testing::writeText(path, text);
}

TEST(TerminalTest, WarningPrefixIsYellowOnAPseudoTerminal) {
  const std::string folder = tsnx::testing::makeScratchFolder("terminal");
  int exitCode = -1;
  const std::string output = runOnTerminal(folder, {}, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(output.find("\x1b[33mWARNING: \x1b[39mEmpty processing command pipeline."), std::string::npos) << output;

  const auto piped = tsnx::testing::runTsnx(folder, {});
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(piped.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(piped.out.find("WARNING"), std::string::npos) << piped.out;
  EXPECT_NE(piped.err.find("WARNING: Empty processing"), std::string::npos) << piped.err;
}

TEST(TerminalTest, ConsoleBarOnlyOnATerminalOrWhenAsked) {
  const std::string folder = tsnx::testing::makeScratchFolder("terminal_bar");
  writeGrid(folder + "/grid.obj");
  const std::vector<std::string> arguments{"-i", "grid.obj", "-d", "f:50%", "-e", "out.obj"};
  int exitCode = -1;
  const std::string shown = runOnTerminal(folder, arguments, exitCode);
  EXPECT_EQ(exitCode, 0) << shown;
  EXPECT_NE(shown.find("\r100% [" + std::string(40, 'x') + "]"), std::string::npos) << shown;

  const auto piped = tsnx::testing::runTsnx(folder, arguments);
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;

  setenv("TSNX_PROGRESS_BAR", "1", 1);
  const auto asked = tsnx::testing::runTsnx(folder, arguments);
  unsetenv("TSNX_PROGRESS_BAR");
  EXPECT_EQ(asked.exitCode, 0) << asked.err;
  EXPECT_NE(asked.out.find("\r100% [" + std::string(40, 'x') + "]"), std::string::npos) << asked.out;
}

// Below the info level the command line asks for, nothing is printed: not
// the banner, not the default configuration's probe.
TEST(TerminalTest, AskedQuietLevelSilencesTheBanner) {
  const std::string folder = tsnx::testing::makeScratchFolder("terminal_quiet");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-s", "logging:infoLevel", "0"}, {"--set", "logging:infoLevel", "2"}}) {
    const auto run = tsnx::testing::runTsnx(folder, arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
    EXPECT_EQ(run.err, "") << arguments[0];
  }
}

} // namespace
