/*
 * Gives the command-line tests their scratch folders, small text file helpers and a way to run
 * tsnx as a separate process. A test makes a folder, writes its inputs there, and passes the
 * folder to runTsnx, which forks, redirects the child's streams into two files in that folder and
 * reads them back once the child has ended. The folders are recorded in one list for the whole
 * process, whose destructor deletes them at exit if no test failed.
 */
#include "ChildProcess.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tsnx::testing {

namespace {

// The scratch folders this test program made. They go when it exits, so
// that runs do not pile up in the temporary folder (a web export leaves
// 10-20 MB), unless a test failed: then they stay for a look at what tsnx
// wrote. GoogleTest's UnitTest lives on past static destruction.
struct ScratchFolders {
  std::vector<std::filesystem::path> made;
  ~ScratchFolders() {
    if (::testing::UnitTest::GetInstance()->Failed()) return;
    for (const auto& folder : made) {
      // The overload with an error code does not throw on a file system error, and an exception
      // leaving a destructor would end the program.
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

ScratchFolders& scratchFolders() {
  static ScratchFolders folders;
  return folders;
}

} // namespace

std::string readText(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string makeScratchFolder(const std::string& name) {
  // The process id keeps test programs running at the same time apart. Within one process a
  // repeated name gives the same path, emptied again, so a loop over cases can reuse it.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tsnx_cli_test_" + std::to_string(getpid()) + "_" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  scratchFolders().made.push_back(folder);
  return folder.string();
}

RunResult runTsnx(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                  const std::string& stdinPath) {
  const std::string outPath = workingDirectory + "/.stdout";
  const std::string errPath = workingDirectory + "/.stderr";
  std::vector<std::string> argvTexts{TSNX_PROGRAM};
  argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of argvTexts, which must not change or go away before
  // execv.
  std::vector<char*> argv;
  for (auto& text : argvTexts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // Opened before chdir, so that a relative workingDirectory still resolves; stdinPath is opened
    // after it and is therefore relative to that directory.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || chdir(workingDirectory.c_str()) != 0) {
      // _exit skips static destructors and stream flushing. With exit, the child would run the
      // folder list's destructor and delete the parent's scratch folders.
      _exit(127);
    }
    if (!stdinPath.empty()) {
      const int in = open(stdinPath.c_str(), O_RDONLY);
      if (in < 0) {
        _exit(127);
      }
      dup2(in, 0);
    }
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    // Reached only when execv fails, since on success it does not return.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, so an earlier, larger run does not affect the peak.
  wait4(child, &status, 0, &usage);
  RunResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.maxResidentKilobytes = usage.ru_maxrss;
  // A child ended by a signal has no exit code; -1 keeps a crash apart from the codes 0 to 255.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readText(outPath);
  result.err = readText(errPath);
  // Removed so that a test that lists the folder finds what tsnx wrote and not the captures.
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

} // namespace tsnx::testing
