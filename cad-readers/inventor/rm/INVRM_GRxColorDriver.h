/*
 * Declares the colour reader that the material driver calls directly for each colour stored inside
 * a material.
 */
#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_GRxColor.h"

namespace ferrox::internal {

// A colour: four floats.
class INVRM_GRxColorDriver : public INVRM_EntityDriver<INVSchema_GRxColor> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
