#pragma once

// The auto-init template cache of a model-tracker configuration, learned
// ahead of time: the configuration's models and workspace go through the
// same parser, model set and auto-init manager as when the tracker loads,
// so the manager finds its cache file there and is ready at once.

#include <filesystem>
#include <string>

#include <json/value.h>

namespace KRV::Demo {

struct AutoInitCacheResult {
  /// The cache file's URI as the configuration names it.
  std::string uri;
  std::size_t templates = 0;
  double seconds = 0.0;
};

/// Learns the templates of `parameters` (a "modelTracker" parameters object)
/// with "project-dir:" at `projectFolder` and writes the manager's cache
/// file. Throws std::runtime_error when no template could be learned or the
/// file was not written.
AutoInitCacheResult writeAutoInitCache(const Json::Value& parameters, const std::filesystem::path& projectFolder);

}  // namespace KRV::Demo
