/*
 * Finds plug-in descriptions on disk and records the plug-ins they name in a single process-wide
 * registry. One call gathers the candidate files, sorts them, parses each and adds the names not
 * yet in plugins_, handing back just those additions. A file that does not parse is skipped with a
 * warning and a malformed entry silently, so bad input does not stop the rest.
 */
#include "usdkit/Plug.h"

#include "usdkit/Diagnostics.h"

#include <picojson.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace usdkit {

PlugRegistry& PlugRegistry::GetInstance() {
    static PlugRegistry registry;
    return registry;
}

PlugPluginPtrVector PlugRegistry::RegisterPlugins(const std::string& folder) {
    namespace fs = std::filesystem;
    PlugPluginPtrVector added;
    std::vector<fs::path> files;
    std::error_code ec;
    fs::path root(folder);
    if (fs::is_regular_file(root / "plugInfo.json", ec)) files.push_back(root / "plugInfo.json");
    // A folder that is missing or cannot be listed sets ec and ends the loop, while e2 keeps a
    // failure on one entry from doing so.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2) && fs::is_regular_file(it->path() / "plugInfo.json", e2))
            files.push_back(it->path() / "plugInfo.json");
    }
    // Directory order is unspecified; sorting fixes which description wins when two give the same
    // name.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        picojson::value json;
        std::string error = picojson::parse(json, text.str());
        if (!error.empty() || !json.is<picojson::object>()) {
            reportWarning("USD: cannot read the plug-in description '" + file.string() + "'.");
            continue;
        }
        const auto& object = json.get<picojson::object>();
        auto list = object.find("Plugins");
        if (list == object.end() || !list->second.is<picojson::array>()) continue;
        for (const auto& entry : list->second.get<picojson::array>()) {
            if (!entry.is<picojson::object>()) continue;
            const auto& e = entry.get<picojson::object>();
            auto name = e.find("Name");
            if (name == e.end() || !name->second.is<std::string>()) continue;
            const std::string& n = name->second.get<std::string>();
            bool known = false;
            // plugins_ grows inside this loop, so this also catches a name repeated within the
            // same call.
            for (const auto& p : plugins_) known = known || p->GetName() == n;
            if (known) continue;
            auto plugin = std::make_shared<PlugPlugin>(n, file.parent_path().string());
            plugins_.push_back(plugin);
            added.push_back(plugin);
        }
    }
    return added;
}

} // namespace usdkit
