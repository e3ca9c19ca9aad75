// The plug-in registration, once per process, and the connection of the USD
// layer's messages to the optimiser's log.
#include "settings/Logging.h"
#include "settings/PlatformPaths.h"
#include "usd/UsdFormat.h"
#include "usdkit/Diagnostics.h"
#include "usdkit/Plug.h"

#include <filesystem>

namespace tsnx {
namespace {

// Becomes true only after a registration that found at least one plugin, so a failed call leaves
// it false and the next call searches and registers again.
bool pluginsRegistered = false;

void connectUsdDiagnostics() {
    usdkit::setDiagnosticSink({[](const std::string& m) { logWarning(1) << m << std::endl; },
                               [](const std::string& m) { logError(1) << m << std::endl; }});
}

} // namespace

// The environment variable wins and its value is returned without looking at the disk; only the
// fallback beside the executable is tested for existence.
bool findUsdPluginPath(std::string& folder) {
    if (tsnio::utils::getEnvironmentVariable("TSN_USD_PLUGINS", folder)) return true;
    std::string executable;
    if (tsnio::utils::getExecutableDirectory(executable)) {
        std::error_code ec;
        std::string candidate = executable + "/usd";
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) {
            folder = candidate;
            return true;
        }
    }
    return false;
}

// The result is false in both branches, so a caller can return it directly. A message handed over
// through reason is not logged here as well.
bool reportUsdFailure(std::string* reason, const std::string& message) {
    if (reason) *reason = message;
    else logError(1) << message << std::endl;
    return false;
}

bool registerUsdPlugins(std::string* reason) {
    // Comes before the early return and before the registration, so messages raised while plugins
    // load already reach the log.
    connectUsdDiagnostics();
    if (pluginsRegistered) return true;
    std::string folder;
    if (!findUsdPluginPath(folder)) return reportUsdFailure(reason, "USD: unable to find USD plugin path.");
    auto& registry = usdkit::PlugRegistry::GetInstance();
    registry.RegisterPlugins(folder);
    const std::size_t count = registry.GetAllPlugins().size();
    logInfo(4) << "Registered " << count << " plugins." << std::endl;
    if (count == 0) return reportUsdFailure(reason, "USD: failed to load plugins from: '" + folder + "'");
    pluginsRegistered = true;
    return true;
}

} // namespace tsnx
