#pragma once
// Runs tsnx as a child process in a working directory and captures its
// standard output, standard error and exit code.

#include <string>
#include <vector>

namespace tsnx::testing {

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;
  double seconds = 0;               // wall time of the run
  long maxResidentKilobytes = 0;    // the child's peak resident set
};

// With a stdinPath, that file (relative to the working directory) is the
// child's standard input; without one the child shares the test's.
RunResult runTsnx(const std::string& workingDirectory, const std::vector<std::string>& arguments,
                  const std::string& stdinPath = "");

// A fresh, empty scratch folder for one test.
std::string makeScratchFolder(const std::string& name);

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

} // namespace tsnx::testing
