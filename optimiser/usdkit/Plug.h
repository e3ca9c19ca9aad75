#pragma once
// The plug-in registry. The layer's formats and schemas are built in; a
// plug-in folder only describes them ("plugInfo.json" with a "Plugins"
// array), and registering it makes them known by name. Nothing is loaded.
#include <memory>
#include <string>
#include <vector>

namespace usdkit {

class PlugPlugin {
public:
    PlugPlugin(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
    const std::string& GetName() const { return name_; }
    const std::string& GetPath() const { return path_; }

private:
    std::string name_;
    std::string path_;
};
using PlugPluginPtr = std::shared_ptr<PlugPlugin>;
using PlugPluginPtrVector = std::vector<PlugPluginPtr>;

class PlugRegistry {
public:
    static PlugRegistry& GetInstance();
    // Reads plugInfo.json in the folder and in each of its sub-folders;
    // returns the plug-ins newly registered (a name registers once).
    PlugPluginPtrVector RegisterPlugins(const std::string& folder);
    PlugPluginPtrVector GetAllPlugins() const { return plugins_; }

private:
    PlugPluginPtrVector plugins_;
};

} // namespace usdkit
