/*
 * Decodes a display list's head item by reading its fields in stream order through the shared byte
 * view.
 */
#include "INVRM_SMxDisplayListItemDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_RSeIDedDriver.h"

namespace ferrox::internal {

void INVRM_SMxDisplayListItemDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxDisplayListItem& item = Entity(entity);
  // One check covers the whole item: 6 bytes of identity head, 4 for the first value, 12 for three
  // references, 4 for the last value.
  INVRM_ByteReader::Require(view, 26);
  INVRM_RSeIDedDriver::PasteInto(view, item.Identity, context);
  item.Value1 = INVRM_ByteReader::ReadU32(view);
  INVRM_LinkListReader::ReadLink(view, item.FirstReference, context);
  INVRM_LinkListReader::ReadLink(view, item.SecondReference, context);
  INVRM_LinkListReader::ReadLink(view, item.ThirdReference, context);
  item.Value2 = INVRM_ByteReader::ReadU32(view);
}

}  // namespace ferrox::internal
