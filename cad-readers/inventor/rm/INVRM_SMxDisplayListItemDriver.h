#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxDisplayListItem.h"

namespace ferrox::internal {

// A display list's head item (26 bytes): identity head, u32, three
// references, u32.
class INVRM_SMxDisplayListItemDriver : public INVRM_EntityDriver<INVSchema_SMxDisplayListItem> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
