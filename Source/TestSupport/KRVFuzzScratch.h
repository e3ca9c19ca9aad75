#pragma once

// Fuzz-target support: a scratch folder of this process in the temporary
// folder, for targets whose readers take paths. Held in a static, it is
// removed with everything in it when the run ends (libFuzzer ends its runs
// through exit(), which destroys statics).

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace KRV::Testing {

class FuzzScratch {
 public:
  explicit FuzzScratch(const std::string& stem)
      : folder_(std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~FuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // A file of the scratch folder.
  std::string file(const std::string& name) const { return (folder_ / name).string(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace KRV::Testing
