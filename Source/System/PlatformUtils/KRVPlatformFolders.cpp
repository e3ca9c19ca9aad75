// The user's folders as the platform defines them.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PlatformUtils/KRVPlatformUtils.h"

namespace KRV::PlatformUtils {

namespace {

// Stops at one character so that the root "/" survives; "/tmp//" becomes "/tmp".
std::string withoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeFolder() {
  // An empty HOME counts as unset and falls through to the password database, then to the root.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// The XDG_DOCUMENTS_DIR entry of user-dirs.dirs ("$HOME/..." or an absolute path).
std::string documentsFromUserDirs(const std::string& home) {
  std::string configHome;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    configHome = config;
  else
    configHome = home + "/.config";
  // If the file cannot be opened, the first getline fails and the result is empty.
  std::ifstream in(configHome + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    // Blanks before the key are allowed; a commented-out entry does not match, because its first
    // non-blank character is '#'.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // The first absolute path wins; an empty or relative value is skipped and the search goes on.
    if (!value.empty() && value[0] == '/') return value;
  }
  return std::string();
}

}  // namespace

std::string getDocumentsDirectory() {
  // The environment outranks the file, and an empty variable counts as unset.
  if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents)
    return withoutTrailingSeparator(documents);
  const std::string home = homeFolder();
  const std::string fromUserDirs = documentsFromUserDirs(home);
  if (!fromUserDirs.empty()) return withoutTrailingSeparator(fromUserDirs);
  return withoutTrailingSeparator(home) + "/Documents";
}

std::string getTempDirectory() {
  std::error_code error;
  // The error_code overload reports a missing or non-directory path through `error` instead of
  // throwing.
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return "/tmp";
  return withoutTrailingSeparator(temp.string());
}

}  // namespace KRV::PlatformUtils
