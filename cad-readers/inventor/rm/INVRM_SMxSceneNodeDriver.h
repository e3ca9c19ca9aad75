#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxSceneNode.h"

namespace ferrox::internal {

// A scene node: identity head, u32, one reference, u8 (15 bytes).
class INVRM_SMxSceneNodeDriver : public INVRM_EntityDriver<INVSchema_SMxSceneNode> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
