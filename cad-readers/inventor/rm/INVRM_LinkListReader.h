#pragma once

#include <cstdint>
#include <vector>

#include "INVRM_EntityDriverContext.h"
#include "kit/Base/Base_ByteView.h"
#include "schema/INVSchema_Entity.h"

namespace ferrox::internal {

// Reads references into link slots for the section's resolver.
class INVRM_LinkListReader {
public:
  // One reference (bit 31 cleared) into one slot.
  static void ReadLink(Base_ByteView& view, INVSchema_EntityPtr& slot, INVRM_EntityDriverContext& context);
  // count references into a list sized to count null slots first, after
  // checking that they are all there.
  static void ReadLinks(Base_ByteView& view, std::uint32_t count, std::vector<INVSchema_EntityPtr>& slots,
                        INVRM_EntityDriverContext& context);
};

}  // namespace ferrox::internal
