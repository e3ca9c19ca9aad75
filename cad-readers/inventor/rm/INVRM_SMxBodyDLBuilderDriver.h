#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxBodyDLBuilder.h"

namespace ferrox::internal {

// A body display list's builder: u32 Id, u16 Value, five u32, the
// level-of-detail set, two doubles.
class INVRM_SMxBodyDLBuilderDriver : public INVRM_EntityDriver<INVSchema_SMxBodyDLBuilder> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
