#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxColorMaterialPrimAttr.h"

namespace ferrox::internal {

// A colour-material attribute: a primitive attribute, a colour and a
// material, nothing after them.
class INVRM_SMxColorMaterialPrimAttrDriver : public INVRM_EntityDriver<INVSchema_SMxColorMaterialPrimAttr> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
