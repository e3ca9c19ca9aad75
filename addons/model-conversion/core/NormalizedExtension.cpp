#include "NormalizedExtension.h"

#include <string_view>

namespace orv {
namespace {

std::string_view lastComponent(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of a name: from its last dot on, except for a name whose only
// dot is its first character and for "." and "..".
std::string_view extensionOf(std::string_view name) {
  if (name == "." || name == "..") return {};
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

std::string_view stem(std::string_view name) { return name.substr(0, name.size() - extensionOf(name).size()); }

bool isVersionNumber(std::string_view extension) {
  for (const char c : extension.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

} // namespace

std::string normalizedExtension(const std::string& path) {
  const std::string_view name = lastComponent(path);
  const std::string_view extension = extensionOf(name);
  if (extension.empty()) return {};
  if (isVersionNumber(extension)) return std::string(extensionOf(stem(name))) + ".*";
  std::string lowered(extension);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

} // namespace orv
