#include "ReductionRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ProgressOutput.h"

extern char** environ;

namespace orv {
namespace {

std::runtime_error systemError(const char* what, int error) {
  return std::runtime_error(std::string(what) + std::strerror(error));
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

class Descriptor {
public:
  explicit Descriptor(int fd = -1) noexcept : myFd(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return myFd; }
  void close() noexcept {
    if (myFd >= 0) ::close(myFd);
    myFd = -1;
  }

private:
  int myFd;
};

// The child, ended and reaped when the run leaves before it was waited for.
class Child {
public:
  explicit Child(pid_t pid) noexcept : myPid(pid) {}
  ~Child() {
    if (myPid <= 0) return;
    ::kill(myPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (true) {
      const pid_t done = ::waitpid(myPid, &status, WNOHANG);
      if (done == myPid || (done < 0 && errno != EINTR)) return;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(myPid, SIGKILL);
    while (::waitpid(myPid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const noexcept { return myPid; }
  void reaped() noexcept { myPid = -1; }

private:
  pid_t myPid;
};

pid_t spawn(const std::vector<std::string>& arguments, int outputFd, int errorFd) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // tsnx draws its console bar only on a terminal unless asked: the bar is
  // read from the pipe, so the child is asked, whatever the caller set.
  static const char kBarWanted[] = "TSNX_PROGRESS_BAR=1";
  std::vector<char*> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TSNX_PROGRESS_BAR=", 18) != 0) environment.push_back(*entry);
  }
  environment.push_back(const_cast<char*>(kBarWanted));
  environment.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) throw systemError("posix_spawn failed: ", error);
  error = posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw systemError("posix_spawn failed: ", error);
  return pid;
}

// Reads the child's standard error to its end on a thread of its own,
// writing every byte through to ours (so that tsnx's errors and warnings
// show as if inherited) and looking for the warning of dropped texture
// coordinates, which tsnx writes there. Joined when destroyed, which is
// after the child's end of the pipe has closed.
class ErrorPassThrough {
public:
  explicit ErrorPassThrough(int fd) : mySearch(kTextureCoordinatesDropped), myThread([this, fd] { run(fd); }) {}
  ~ErrorPassThrough() {
    if (myThread.joinable()) myThread.join();
  }
  ErrorPassThrough(const ErrorPassThrough&) = delete;
  ErrorPassThrough& operator=(const ErrorPassThrough&) = delete;
  // Whether the warning was seen; waits for the end of the stream.
  bool found() {
    if (myThread.joinable()) myThread.join();
    return mySearch.found();
  }

private:
  void run(int fd) {
    char block[4096];
    while (true) {
      const ssize_t count = ::read(fd, block, sizeof block);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;
      mySearch.feed(std::string_view(block, static_cast<std::size_t>(count)));
      for (ssize_t written = 0; written < count;) {
        const ssize_t step = ::write(STDERR_FILENO, block + written, static_cast<std::size_t>(count - written));
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) break;
        written += step;
      }
    }
  }

  OutputSearch mySearch;
  std::thread myThread;
};

} // namespace

int runReduction(const std::vector<std::string>& arguments, const std::function<void(int)>& onPercent,
                 bool* textureCoordinatesDropped) {
  if (arguments.empty()) throw std::runtime_error("posix_spawn failed: no program");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw systemError("pipe() failed: ", errno);
  Descriptor readEnd(fds[0]);
  Descriptor writeEnd(fds[1]);
  int errorFds[2];
  if (::pipe2(errorFds, O_CLOEXEC) != 0) throw systemError("pipe() failed: ", errno);
  // Declared in this order so that, when the run leaves early, the child is
  // ended first, then our write end closed, then the reading thread joined.
  Descriptor errorReadEnd(errorFds[0]);
  ErrorPassThrough errors(errorReadEnd.get());
  Descriptor errorWriteEnd(errorFds[1]);
  Child child(spawn(arguments, writeEnd.get(), errorWriteEnd.get()));
  writeEnd.close();
  errorWriteEnd.close();

  ProgressPieces pieces;
  RisingPercentage rule;
  OutputSearch dropped(kTextureCoordinatesDropped);
  const auto interpret = [&](std::string_view piece) {
    if (const auto value = rule.take(piece)) onPercent(*value);
  };

  static constexpr std::size_t kBlock = 64 * 1024;
  std::string block(kBlock, '\0');
  bool interpreting = true;
  bool ended = false;
  int status = 0;
  while (true) {
    if (interpreting) {
      const pid_t done = ::waitpid(child.pid(), &status, WNOHANG);
      if (done < 0) throw systemError("running error: ", errno);
      if (done == child.pid()) {
        ended = true;
        child.reaped();
        interpreting = false;
      }
    }
    const ssize_t count = ::read(readEnd.get(), block.data(), kBlock);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (interpreting) pieces.finish(interpret);
      break;
    }
    dropped.feed(std::string_view(block.data(), static_cast<std::size_t>(count)));
    if (interpreting && !pieces.feed(std::string_view(block.data(), static_cast<std::size_t>(count)), interpret))
      interpreting = false;
  }
  readEnd.close();

  if (!ended) {
    while (::waitpid(child.pid(), &status, 0) < 0) {
      if (errno != EINTR) throw systemError("wait error: ", errno);
    }
    child.reaped();
  }
  const bool droppedOnErrors = errors.found();
  if (textureCoordinatesDropped) *textureCoordinatesDropped = dropped.found() || droppedOnErrors;
  return exitCodeOf(status);
}

} // namespace orv
