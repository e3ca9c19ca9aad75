#pragma once

#include <cstdint>

namespace ferrox::internal {

class INVRM_EntityLinkResolver;

// What the drivers of one B section share: its link resolver and the
// document's release (a year), by which record layouts differ.
struct INVRM_EntityDriverContext {
  INVRM_EntityLinkResolver* Resolver = nullptr;
  std::int64_t Release = 0;
};

}  // namespace ferrox::internal
