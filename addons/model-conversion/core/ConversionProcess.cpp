#include "ConversionProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ConversionRecords.h"

extern char** environ;

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kWatchInterval{50};
constexpr std::chrono::milliseconds kTermGrace{1000};

class Pipe {
public:
  Pipe() {
    if (::pipe2(myFds, O_CLOEXEC) != 0) myFds[0] = myFds[1] = -1;
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const noexcept { return myFds[0] >= 0; }
  int readEnd() const noexcept { return myFds[0]; }
  int writeEnd() const noexcept { return myFds[1]; }
  void closeRead() noexcept { closeFd(myFds[0]); }
  void closeWrite() noexcept { closeFd(myFds[1]); }

private:
  static void closeFd(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int myFds[2];
};

// The running child: ended (its group sent SIGTERM, then SIGKILL) and
// reaped by stop() or, when the run leaves early, by the destructor.
class Child {
public:
  explicit Child(pid_t pid) noexcept : myPid(pid) {}
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status, once the child has ended and was reaped.
  std::optional<int> poll() {
    if (myStatus) return myStatus;
    int status = 0;
    const pid_t done = ::waitpid(myPid, &status, WNOHANG);
    if (done == myPid) myStatus = status;
    return myStatus;
  }

  void stop() noexcept {
    if (myStatus || myPid <= 0) return;
    ::kill(-myPid, SIGTERM);
    const auto deadline = Clock::now() + kTermGrace;
    while (Clock::now() < deadline) {
      if (poll()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever the group still holds (the child's own children too) goes.
    ::kill(-myPid, SIGKILL);
    int status = 0;
    while (!myStatus) {
      const pid_t done = ::waitpid(myPid, &status, 0);
      if (done == myPid) myStatus = status;
      else if (done < 0 && errno != EINTR) break;
    }
  }

private:
  pid_t myPid;
  std::optional<int> myStatus;
};

std::runtime_error failure(const std::string& inputPath, const std::string& why) {
  return std::runtime_error("Failed to convert:" + inputPath + ": " + why);
}

pid_t spawn(const std::vector<std::string>& arguments, int channel) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return -error;
  error = posix_spawnattr_init(&attributes);
  if (error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -error;
  }
  // dup2 clears close-on-exec on the copy, so the channel is the one
  // descriptor the child gets besides the standard ones.
  error = posix_spawn_file_actions_adddup2(&actions, channel, kConversionChannel);
  // Node opens its standard descriptors close-on-exec; the child's standard
  // output and error are the host's, as the in-process conversion's were
  // (dup2 onto itself clears the flag).
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (error == 0 && ::fcntl(standard, F_GETFD) >= 0)
      error = posix_spawn_file_actions_adddup2(&actions, standard, standard);
  }
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error != 0 ? -error : pid;
}

std::string endOf(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::strsignal(signal);
    return "the conversion process was ended by signal " + std::to_string(signal) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
  }
  if (WIFEXITED(status)) {
    return "the conversion process exited with code " + std::to_string(WEXITSTATUS(status)) +
           " without a result";
  }
  return "the conversion process ended without a result";
}

} // namespace

ModelStats runConversionProcess(const std::vector<std::string>& arguments, const std::string& inputPath,
                                const ConversionWatch& watch) {
  if (arguments.empty()) throw failure(inputPath, "no conversion program");
  if (const char* reason = watch.stopReason ? watch.stopReason() : nullptr) throw failure(inputPath, reason);
  Pipe channel;
  if (!channel.ok()) throw failure(inputPath, std::string("cannot make a pipe: ") + std::strerror(errno));
  const pid_t pid = spawn(arguments, channel.writeEnd());
  if (pid < 0) throw failure(inputPath, "cannot start " + arguments[0] + ": " + std::strerror(-pid));
  Child child(pid);
  channel.closeWrite();

  std::optional<ModelStats> result;
  std::optional<std::string> refusal;
  ConversionRecordReader reader({watch.progress, [&](const ModelStats& stats) { result = stats; },
                                 [&](const std::string& message) { refusal = message; }});
  const auto started = Clock::now();
  std::string block(64 * 1024, '\0');
  bool open = true;
  std::optional<int> status;
  while (!status || open) {
    if (const char* reason = watch.stopReason ? watch.stopReason() : nullptr) {
      child.stop();
      throw failure(inputPath, reason);
    }
    auto wait = kWatchInterval;
    if (watch.timeLimit) {
      // In milliseconds throughout: a limit of many years in nanoseconds
      // would overflow.
      const auto left =
          *watch.timeLimit - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      if (left.count() <= 0) {
        child.stop();
        throw failure(inputPath, "the conversion took longer than its time limit of " +
                                     std::to_string(watch.timeLimit->count()) + " ms and was stopped");
      }
      wait = std::min(wait, left);
    }
    if (open) {
      pollfd ready{channel.readEnd(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
      if (polled > 0) {
        const ssize_t count = ::read(channel.readEnd(), block.data(), block.size());
        if (count > 0) {
          reader.feed(std::string_view(block.data(), static_cast<std::size_t>(count)));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
          open = false;
          channel.closeRead();
        }
      }
    } else {
      std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(10)));
    }
    // A child that ended while something it left behind holds the channel
    // open is not waited for beyond its end.
    status = child.poll();
    if (status && open) {
      pollfd ready{channel.readEnd(), POLLIN, 0};
      while (::poll(&ready, 1, 0) > 0) {
        const ssize_t count = ::read(channel.readEnd(), block.data(), block.size());
        if (count <= 0) break;
        reader.feed(std::string_view(block.data(), static_cast<std::size_t>(count)));
      }
      open = false;
      channel.closeRead();
    }
  }
  if (refusal) throw std::runtime_error(*refusal);
  // The result is sent once the file is in place: an end that goes wrong
  // after it (in the program's clean-up) does not take the file back.
  if (result) return *result;
  throw failure(inputPath, endOf(*status));
}

} // namespace orv
