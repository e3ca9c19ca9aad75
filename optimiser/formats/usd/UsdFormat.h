#pragma once
// Reading and writing USD layers (".usd", ".usda", ".usdc") and USDZ
// packages through the optimiser's own USD layer. Each call returns false
// after logging why it failed.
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
bool registerUsdPlugins();
bool findUsdPluginPath(std::string& folder);

bool importUSD(const std::string& path, Asset& asset);
bool importUSDZ(const std::string& path, Asset& asset);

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
