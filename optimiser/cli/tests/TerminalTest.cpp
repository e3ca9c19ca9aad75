// On a terminal the warning prefix is coloured; piped it is plain.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ChildProcess.h"

namespace {

TEST(TerminalTest, WarningPrefixIsYellowOnAPseudoTerminal) {
  const std::string folder = tsnx::testing::makeScratchFolder("terminal");
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    dup2(slave, 1);
    if (chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    execl(TSNX_PROGRAM, TSNX_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  std::string output;
  char buffer[4096];
  ssize_t count;
  while ((count = read(master, buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(count));
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(output.find("\x1b[33mWARNING: \x1b[39mEmpty processing command pipeline."), std::string::npos) << output;

  const auto piped = tsnx::testing::runTsnx(folder, {});
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
  EXPECT_NE(piped.out.find("WARNING: Empty processing"), std::string::npos);
}

} // namespace
