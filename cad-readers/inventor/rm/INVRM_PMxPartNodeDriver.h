#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_PMxPartNode.h"

namespace ferrox::internal {

// The part node: a component-node part, then the part's material.
class INVRM_PMxPartNodeDriver : public INVRM_EntityDriver<INVSchema_PMxPartNode> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
