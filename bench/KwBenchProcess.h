#pragma once
// Benchmarks that run a program as a user would call it (a peer tool, or our
// own command line) start it as a child process with an argv array, never a
// shell, and read its processor time and peak memory from the kernel.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The peak resident size (VmHWM) of a running process in KiB, 0 when it
// cannot be read.
inline double peakResidentKiB(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
  std::FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kib = std::strtod(line + 6, nullptr);
      break;
    }
  }
  std::fclose(file);
  return kib;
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
  // The child's peak: ru_maxrss also counts this process's peak, which the
  // child shares until it runs the program (posix_spawn clones the address
  // space). Above this process's peak it is the child's own; at or below it,
  // the child's own peak (VmHWM) read every millisecond while it runs stands
  // instead (the readings end when its process descriptor reports the exit,
  // so the wait adds no delay; growth in the last interval is missed). A
  // child that ended before a second reading keeps ru_maxrss: the first one
  // comes before the program has touched its memory.
  const double ownPeakKiB = peakResidentKiB(::getpid());
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  double readKiB = 0;
  int readings = 0;
#if defined(SYS_pidfd_open)
  const int descriptor = int(::syscall(SYS_pidfd_open, child, 0));
  if (descriptor >= 0) {
    pollfd exited{descriptor, POLLIN, 0};
    for (;;) {
      readKiB = std::max(readKiB, peakResidentKiB(child));
      ++readings;
      const int ready = ::poll(&exited, 1, 1);
      if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    ::close(descriptor);
  }
#endif
  int status = 0;
  rusage used{};
  pid_t done;
  do {
    done = ::wait4(child, &status, 0, &used);
  } while (done == -1 && errno == EINTR);
  if (done != child || !WIFEXITED(status)) return -1;
  usage.cpuSeconds += double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                      1e-6 * double(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
  const double reportedKiB = double(used.ru_maxrss);  // ru_maxrss is in KiB
  const double peakKiB = reportedKiB > ownPeakKiB || readings < 2 ? reportedKiB : readKiB;
  usage.peakMiB = std::max(usage.peakMiB, peakKiB / 1024.0);
  return WEXITSTATUS(status);
}

}  // namespace kwbench
