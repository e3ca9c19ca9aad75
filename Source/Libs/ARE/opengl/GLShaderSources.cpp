#include "ARE/opengl/GLShaderSources.h"

#include <map>
#include <mutex>

namespace ARE {

namespace {

// Devices made after a reset set up on their own command threads, so the
// map is shared between threads.
struct SourceMap {
  std::mutex mutex;
  std::map<std::string, std::string> sources;
};

// Never destroyed: a background task may compile shaders during exit.
SourceMap& sourceMap() {
  static auto* const map = new SourceMap;
  return *map;
}

}  // namespace

void registerEmbeddedShaderSources() {
  SourceMap& map = sourceMap();
  std::lock_guard<std::mutex> lock(map.mutex);
  for (size_t i = 0; i < kEmbeddedShaderFileCount; ++i)
    map.sources[kEmbeddedShaderFiles[i].name] = kEmbeddedShaderFiles[i].text;
}

std::string embeddedShaderSource(const std::string& name) {
  SourceMap& map = sourceMap();
  std::lock_guard<std::mutex> lock(map.mutex);
  auto found = map.sources.find(name);
  return found == map.sources.end() ? std::string() : found->second;
}

}  // namespace ARE
