#pragma once
// Benchmarks that run a program as a user would call it (a peer tool, or our
// own command line) start it as a child process with an argv array, never a
// shell, and read its processor time and peak memory from the kernel.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace kwbench {

// The full path of a program found on PATH, or empty.
inline std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

struct ChildUsage {
  double cpuSeconds = 0;  // user and system time of the children, summed
  double peakMiB = 0;     // the largest peak resident size of one child
};

// Runs the program with the arguments, its output sent to /dev/null; its exit
// status, or -1 when it could not be started or did not exit normally.
inline int runQuietly(const std::string& program, std::vector<std::string> arguments, ChildUsage& usage) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage used{};
  if (::wait4(child, &status, 0, &used) != child || !WIFEXITED(status)) return -1;
  usage.cpuSeconds += double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                      1e-6 * double(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
  usage.peakMiB = std::max(usage.peakMiB, double(used.ru_maxrss) / 1024.0);  // ru_maxrss is in KiB
  return WEXITSTATUS(status);
}

}  // namespace kwbench
