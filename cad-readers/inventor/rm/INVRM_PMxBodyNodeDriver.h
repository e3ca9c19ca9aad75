#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_PMxBodyNode.h"

namespace ferrox::internal {

// A body node: scene-node part, reference, u32 StaticEntryId, u8, reference,
// the body display list, a pair list, u32 Number, u32 BodyId.
class INVRM_PMxBodyNodeDriver : public INVRM_EntityDriver<INVSchema_PMxBodyNode> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
