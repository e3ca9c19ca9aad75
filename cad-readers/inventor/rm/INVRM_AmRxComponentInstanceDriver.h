#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_AmRxComponentInstance.h"

namespace ferrox::internal {

// A component's placement: identity head and a reference (both dropped),
// the matrix, 104 bytes and two u32 not read, then the placement id.
class INVRM_AmRxComponentInstanceDriver : public INVRM_EntityDriver<INVSchema_AmRxComponentInstance> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
