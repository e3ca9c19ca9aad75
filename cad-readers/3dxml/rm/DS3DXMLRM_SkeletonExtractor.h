#pragma once

#include <cstdint>
#include <vector>

#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// Pulls the binary tessellation out of a CGR entry of an archive: the
// content of the "Skeleton" stream of the CATIA V5 storage container the
// bytes hold. Empty when the bytes are no valid container or its root has
// no such stream; other errors reach the caller.
class DS3DXMLRM_SkeletonExtractor {
public:
  static std::vector<std::uint8_t> Extract(const Base_ByteView& bytes);
};

}  // namespace ferrox::internal
