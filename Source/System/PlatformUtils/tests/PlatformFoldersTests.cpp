// The user's documents folder and the temporary folder of the process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "PlatformUtils/KRVPlatformUtils.h"

using namespace KRV;

namespace {

// Sets an environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, because a later setenv may invalidate the pointer getenv returned.
    // It stays empty when the variable did not exist, so the destructor can tell unset from set to
    // an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Not copied: the string must outlive this object, as the literals in the test do.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(PlatformFolders, DocumentsFolderFromXdgSettingsAndTemporaryFolder) {
  const std::string sandbox = std::filesystem::temp_directory_path().string() + "/kwvfs-home-" + std::to_string(getpid());
  std::filesystem::create_directories(sandbox + "/.config");
  ScopedEnv home("HOME", sandbox.c_str());
  // Unset, so that the settings file is looked for under the sandbox's own .config.
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  {
    ScopedEnv documents("XDG_DOCUMENTS_DIR", "/srv/docs/");
    EXPECT_EQ(PlatformUtils::getDocumentsDirectory(), "/srv/docs");
  }
  // With neither the variable nor a settings file, the folder falls back to Documents under HOME.
  ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(PlatformUtils::getDocumentsDirectory(), sandbox + "/Documents");
  {
    // The inner scope closes the stream, so the text is on file before the next lookup.
    std::ofstream dirs(sandbox + "/.config/user-dirs.dirs");
    dirs << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  }
  EXPECT_EQ(PlatformUtils::getDocumentsDirectory(), sandbox + "/Dokumente");
  {
    ScopedEnv tmp("TMPDIR", (sandbox + "/").c_str());
    EXPECT_EQ(PlatformUtils::getTempDirectory(), sandbox);
  }
  std::filesystem::remove_all(sandbox);
}
