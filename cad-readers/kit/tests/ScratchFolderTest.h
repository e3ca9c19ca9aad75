#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/Base/Base_Logger.h"

namespace ferrox_kit_test {

// The kit's error lines logged while it listens, one entry per line.
class ErrorLines : public ferrox::Base_Logger::Listener {
public:
  void Log(int level, const ferrox::Base_UTF16String& text, const ferrox::Base_Logger::Location&) override {
    if (level >= ferrox::Base_Logger::Error) lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> lines;
};

// A test with a folder of its own under the temporary folder (named after
// the program's prefix, the process and the test, removed when the test
// ends) and the kit's error lines collected while it runs.
class ScratchFolderTest : public testing::Test {
protected:
  explicit ScratchFolderTest(std::string prefix) : myPrefix(std::move(prefix)) {}

  void SetUp() override {
    myFolder = boost::filesystem::temp_directory_path() /
               (myPrefix + "-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
    ferrox::Base_Logger::GlobalInstance().AddListener(myErrors);
  }
  void TearDown() override {
    ferrox::Base_Logger::GlobalInstance().RemoveListener(myErrors);
    boost::filesystem::remove_all(myFolder);
  }
  std::string Path(const std::string& name) const { return (myFolder / name).native(); }

  boost::filesystem::path myFolder;
  std::shared_ptr<ErrorLines> myErrors = std::make_shared<ErrorLines>();

private:
  std::string myPrefix;
};

}  // namespace ferrox_kit_test
