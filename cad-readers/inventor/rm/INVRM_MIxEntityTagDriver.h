#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_MIxEntityTag.h"

namespace ferrox::internal {

// An entity tag (u32 reference, u32 Tag) inside another record.
class INVRM_MIxEntityTagDriver : public INVRM_EntityDriver<INVSchema_MIxEntityTag> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
