#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_NMxBodyManager.h"

namespace ferrox::internal {

// The body manager: an identity head, then from release 2017 on a u32
// Number and the static component, and before 2017 a flag byte, the static
// component and a trailing flag byte.
class INVRM_NMxBodyManagerDriver : public INVRM_EntityDriver<INVSchema_NMxBodyManager> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
