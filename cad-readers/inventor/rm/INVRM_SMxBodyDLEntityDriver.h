#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxBodyDLEntity.h"

namespace ferrox::internal {

// The drawing of a body or face: its level of detail, u32 SubshapeId,
// u32, and a wide-string name.
class INVRM_SMxBodyDLEntityDriver : public INVRM_EntityDriver<INVSchema_SMxBodyDLEntity> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
