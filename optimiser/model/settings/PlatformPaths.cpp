/*
 * Answers questions about folders, environment and memory from Linux sources: environment
 * variables, /proc and getrusage. The lookups return false on failure, and the folder functions
 * build on getEnvironmentVariable and getExecutableDirectory.
 */
#include "settings/PlatformPaths.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tsnio::utils {

bool getAppDataFolder(std::string& folder) {
  std::string value;
  // A variable set to an empty text counts as unset here, so the search moves on to HOME.
  if (getEnvironmentVariable("XDG_DATA_HOME", value) && !value.empty()) {
    folder = value;
    return true;
  }
  if (getEnvironmentVariable("HOME", value) && !value.empty()) {
    folder = value + "/.local/share";
    return true;
  }
  return false;
}

bool getAppDataFolder(const std::string& first, const std::string& second, std::string& folder) {
  // The base folder goes into a local first, which leaves the caller's string unchanged on
  // failure.
  std::string base;
  if (!getAppDataFolder(base)) {
    return false;
  }
  folder = base + "/" + first + "/" + second;
  return true;
}

bool getInstallPath(const std::string& key, std::string& path) {
  if (key != "InstallDir" && key != "UsdPluginsDir") {
    return false;
  }
  std::string folder;
  if (!getExecutableDirectory(folder)) {
    return false;
  }
  if (key == "InstallDir") {
    path = folder + "/";
    return true;
  }
  path = folder + "/usd";
  // Opening the path as a directory tests both that it exists and that it can be listed.
  DIR* directory = opendir(path.c_str());
  if (!directory) {
    return false;
  }
  closedir(directory);
  return true;
}

bool getEnvironmentVariable(const std::string& name, std::string& value) {
  const char* text = std::getenv(name.c_str());
  if (!text) {
    return false;
  }
  value = text;
  return true;
}

bool getExecutableDirectory(std::string& folder) {
  char resolved[PATH_MAX];
  if (!realpath("/proc/self/exe", resolved)) {
    return false;
  }
  const std::string path = resolved;
  // The resolved path is absolute, so a slash is found. A program directly under the root yields
  // an empty folder, to which getInstallPath adds its "/".
  folder = path.substr(0, path.rfind('/'));
  return true;
}

std::uint64_t getPeakMemoryUsage() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) {
    return 0;
  }
  // Linux reports ru_maxrss in units of 1024 bytes.
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

} // namespace tsnio::utils
