#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_PMxColorStylePrimAttr.h"

namespace ferrox::internal {

// A colour-style attribute: a colour-material attribute, a reference, u8.
class INVRM_PMxColorStylePrimAttrDriver : public INVRM_EntityDriver<INVSchema_PMxColorStylePrimAttr> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
