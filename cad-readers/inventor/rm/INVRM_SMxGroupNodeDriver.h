#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxGroupNode.h"

namespace ferrox::internal {

// A group node: a scene node, then a typed list of child references.
class INVRM_SMxGroupNodeDriver : public INVRM_EntityDriver<INVSchema_SMxGroupNode> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
