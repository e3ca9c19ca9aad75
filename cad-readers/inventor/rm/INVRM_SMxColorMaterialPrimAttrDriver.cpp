/*
 * Decodes a colour-material attribute purely by chaining three nested drivers on one view; it
 * reads no bytes itself, so each part's start depends on the driver before it.
 */
#include "INVRM_SMxColorMaterialPrimAttrDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_GRxColorDriver.h"
#include "INVRM_GRxMaterialDriver.h"
#include "INVRM_PMxPrimitiveAttrDriver.h"

namespace ferrox::internal {

void INVRM_SMxColorMaterialPrimAttrDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxColorMaterialPrimAttr& attr = Entity(entity);
  // Each part is attached to the attribute before its driver runs, so the driver fills the object
  // the attribute already owns.
  attr.PrimitiveAttr = new INVSchema_PMxPrimitiveAttr();
  INVRM_PMxPrimitiveAttrDriver().Paste(view, attr.PrimitiveAttr, context);
  attr.Color = new INVSchema_GRxColor();
  INVRM_GRxColorDriver().Paste(view, attr.Color, context);
  attr.Material = new INVSchema_GRxMaterial();
  INVRM_GRxMaterialDriver().Paste(view, attr.Material, context);
}

}  // namespace ferrox::internal
