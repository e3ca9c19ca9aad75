#pragma once

// Test support: a fixture with a scratch folder of its own under the
// temporary folder (named after the prefix, the process and the test, emptied
// before and removed after each test) and the SDK's log lines collected into
// one text meanwhile.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "Base/KRVLog.h"

namespace KRV::Testing {

class ScratchFolderTest : public testing::Test {
 protected:
  explicit ScratchFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          (prefix_ + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Log::the().setListener([this](const char* text, int length) {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.append(text, static_cast<size_t>(length));
    });
  }
  void TearDown() override {
    Log::the().removeListener();
    std::filesystem::remove_all(dir);
  }

  /// The path of a file of the scratch folder.
  std::string file(const std::string& name) const { return (dir / name).string(); }
  /// Writes a file into the scratch folder and gives its file: URI.
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return "file:" + (dir / name).string();
  }
  /// The log lines collected so far.
  std::string logText() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

  std::filesystem::path dir;

 private:
  std::string prefix_;
  std::mutex mutex_;
  std::string log_;
};

}  // namespace KRV::Testing
