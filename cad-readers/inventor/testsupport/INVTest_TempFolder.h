#pragma once
// Test support: a private folder under the system's temporary folder, made
// by mkdtemp and removed with everything in it when the object goes, so runs
// of the tests from different trees on one machine never share a file.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ferrox::internal {

class INVTest_TempFolder {
public:
  explicit INVTest_TempFolder(const std::string& name = "ferrox-inventor-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder from " + pattern);
    }
    myPath = pattern;
  }
  ~INVTest_TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(myPath, ignored);
  }
  INVTest_TempFolder(const INVTest_TempFolder&) = delete;
  INVTest_TempFolder& operator=(const INVTest_TempFolder&) = delete;

  const std::string& Path() const { return myPath; }

  // The folder of the running test program, made at its first use and
  // removed when the program ends, with a "/" after it.
  static const std::string& OfProgram() {
    static const INVTest_TempFolder folder;
    static const std::string path = folder.Path() + "/";
    return path;
  }

private:
  std::string myPath;
};

}  // namespace ferrox::internal
