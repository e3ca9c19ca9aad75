#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_NMxBodyManagerStaticComponent.h"

namespace ferrox::internal {

// The static component: u32 ListType, u32 n and, when n is not 0, u32
// ElementType and n static body entries.
class INVRM_NMxBodyManagerStaticComponentDriver : public INVRM_EntityDriver<INVSchema_NMxBodyManagerStaticComponent> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
