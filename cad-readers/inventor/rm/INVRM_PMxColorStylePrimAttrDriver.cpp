/*
 * Decodes a colour-style attribute by letting the colour-material driver consume the leading part,
 * then reading the remaining fields from where that driver left the cursor.
 */
#include "INVRM_PMxColorStylePrimAttrDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_SMxColorMaterialPrimAttrDriver.h"

namespace ferrox::internal {

void INVRM_PMxColorStylePrimAttrDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_PMxColorStylePrimAttr& attr = Entity(entity);
  attr.ColorMaterial = new INVSchema_SMxColorMaterialPrimAttr();
  INVRM_SMxColorMaterialPrimAttrDriver().Paste(view, attr.ColorMaterial, context);
  // The reference's four bytes must be present before ReadLink is given the slot.
  INVRM_ByteReader::Require(view, 4);
  INVRM_LinkListReader::ReadLink(view, attr.Reference, context);
  attr.Flag = INVRM_ByteReader::ReadU8(view);
}

}  // namespace ferrox::internal
