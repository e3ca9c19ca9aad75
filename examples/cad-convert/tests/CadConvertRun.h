#pragma once
// Runs cad-convert as a child process with standard output and standard
// error captured into files of a folder, and the environment variables
// given set in it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(KW_TEST_ASAN)
extern "C" const char* __lsan_default_suppressions();
#endif

namespace ferrox_cad_convert_test {

struct ChildRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline ChildRun RunConvert(const std::vector<std::string>& arguments, const boost::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  const std::string out = (folder / "stdout.txt").native();
  const std::string err = (folder / "stderr.txt").native();
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(outFile, 1);
    ::dup2(errFile, 2);
#if defined(KW_TEST_ASAN)
    // The program's leak check ignores OpenCASCADE's registries as this
    // test's own does.
    const std::string suppressions = (folder / "lsan-suppressions.txt").native();
    std::ofstream(suppressions) << __lsan_default_suppressions();
    ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
#endif
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    std::string program = FERROX_CAD_CONVERT;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

}  // namespace ferrox_cad_convert_test
