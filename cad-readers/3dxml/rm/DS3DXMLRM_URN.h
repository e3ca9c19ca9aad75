#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ferrox::internal {

// The key of an entity: the archive entry it lives in, exactly as the ZIP
// reader lists it, and its "id" inside that entry.
struct DS3DXMLRM_URN {
  std::string file;
  std::uint64_t id = 0;

  friend bool operator==(const DS3DXMLRM_URN& a, const DS3DXMLRM_URN& b) {
    return a.id == b.id && a.file == b.file;
  }
};

struct DS3DXMLRM_URNHash {
  std::size_t operator()(const DS3DXMLRM_URN& urn) const noexcept {
    const std::size_t h = std::hash<std::string>()(urn.file);
    return h ^ (std::hash<std::uint64_t>()(urn.id) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  }
};

}  // namespace ferrox::internal
