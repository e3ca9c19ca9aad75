#pragma once
// Reading and writing USD layers (".usd", ".usda", ".usdc") and USDZ
// packages through the optimiser's own USD layer. Each call returns false
// after saying why it failed: the USD layer logs the fault it met, and the
// call's own last word goes into reason when one is given (the format's
// failure status carries it, so it is printed once), else to the error log.
#include <cstdint>
#include <string>

namespace tsnio::utils {
class TempFolder;
}

namespace tsnx {

class Asset;

// The deepest hierarchy the import and the export walk (both recurse once
// per level): the import's prims, root prims being level 1, and the
// export's nodes, the asset's root node being level 1. Deeper ones fail.
constexpr int kMaxUsdHierarchyLevels = 1024;

// Registers the USD plug-ins once per process: the folder named by
// TSN_USD_PLUGINS, else the "usd" folder beside the executable.
bool registerUsdPlugins(std::string* reason = nullptr);
// Puts the message into reason when given, else logs it as an error; false.
bool reportUsdFailure(std::string* reason, const std::string& message);
bool findUsdPluginPath(std::string& folder);

bool importUSD(const std::string& path, Asset& asset, std::string* reason = nullptr);
bool importUSDZ(const std::string& path, Asset& asset, std::string* reason = nullptr);

struct UsdzEntry {
    std::string name;
    const char* data = nullptr;
    std::uint64_t size = 0;
    std::string path;
};

// Whether a package entry's name stays inside the folder it is unpacked to:
// not empty, relative, no ".." element, no backslash, no NUL and no drive
// prefix ("C:").
bool isSafeUsdzEntryName(const std::string& name);
// The file an entry names, with empty and "." elements left out.
std::string normalizeUsdzEntryName(const std::string& name);
// Writes the entry's bytes to its name inside the folder (setting its path);
// false when the file or its folders cannot be made or written.
bool extractUsdzEntry(UsdzEntry& entry, tsnio::utils::TempFolder& folder);
bool writeFileBytes(const std::string& path, const char* data, std::uint64_t size);

} // namespace tsnx
