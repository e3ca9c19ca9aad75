#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_PMxPrimitiveAttr.h"

namespace ferrox::internal {

// A primitive attribute: u32 Code (4 bytes).
class INVRM_PMxPrimitiveAttrDriver : public INVRM_EntityDriver<INVSchema_PMxPrimitiveAttr> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
