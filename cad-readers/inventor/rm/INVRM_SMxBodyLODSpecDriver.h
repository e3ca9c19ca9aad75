#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxBodyLODSpec.h"

namespace ferrox::internal {

// The settings of a level of detail (20 bytes): two doubles and a u32.
class INVRM_SMxBodyLODSpecDriver : public INVRM_EntityDriver<INVSchema_SMxBodyLODSpec> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
