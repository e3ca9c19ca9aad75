#pragma once

#include <cstdint>

namespace ferrox::internal {

// What the design-tracking property set says: the release (a year) of the
// program that saved the document, 0 when none was found.
struct INVRM_DesignTrackingProperties {
  std::int32_t Release = 0;
};

}  // namespace ferrox::internal
