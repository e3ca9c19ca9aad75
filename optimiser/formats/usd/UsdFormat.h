#pragma once
// Reading and writing USD layers (".usd", ".usda", ".usdc") and USDZ
// packages through the optimiser's own USD layer. Each call returns false
// after logging why it failed.
#include <cstdint>
#include <string>

namespace tsnx {

class Asset;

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

} // namespace tsnx
