#pragma once
// Folders and figures the program takes from the platform (Linux).

#include <cstdint>
#include <string>

namespace tsnio::utils {

// $XDG_DATA_HOME, else $HOME/.local/share. False, output unchanged, when
// neither is set.
bool getAppDataFolder(std::string& folder);
// The same folder with two path elements appended.
bool getAppDataFolder(const std::string& first, const std::string& second, std::string& folder);

// "InstallDir": the executable's folder followed by "/". "UsdPluginsDir": that
// folder followed by "usd", true only when it is a directory (the path is
// stored either way). Any other key: false, output unchanged.
bool getInstallPath(const std::string& key, std::string& path);

// True and the value when the variable is set, even to an empty value.
bool getEnvironmentVariable(const std::string& name, std::string& value);

// The folder of the running executable, symbolic links resolved.
bool getExecutableDirectory(std::string& folder);

// Peak resident memory of the process in bytes.
std::uint64_t getPeakMemoryUsage();

} // namespace tsnio::utils
