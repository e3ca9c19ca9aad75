#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_UCxComponentNode.h"

namespace ferrox::internal {

// A component node: a group node, one reference, then a pair list.
class INVRM_UCxComponentNodeDriver : public INVRM_EntityDriver<INVSchema_UCxComponentNode> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
