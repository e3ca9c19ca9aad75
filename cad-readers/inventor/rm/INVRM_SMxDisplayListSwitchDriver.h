#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxDisplayListSwitch.h"

namespace ferrox::internal {

// The switch below a level of detail: one display list.
class INVRM_SMxDisplayListSwitchDriver : public INVRM_EntityDriver<INVSchema_SMxDisplayListSwitch> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
