#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_RSeAcisEntityWrapper.h"

namespace ferrox::internal {

// The wrapper of one ACIS entity: identity head, u32, u8, entity tag, u32.
class INVRM_RSeAcisEntityWrapperDriver : public INVRM_EntityDriver<INVSchema_RSeAcisEntityWrapper> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
