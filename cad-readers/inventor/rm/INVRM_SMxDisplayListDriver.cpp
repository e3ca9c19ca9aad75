/*
 * Decodes a display list: a nested item, a counted list of links, then an optional matrix
 * announced by a flag byte.
 */
#include "INVRM_SMxDisplayListDriver.h"

#include "INVRM_AcGeMatrix3dDriver.h"
#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_SMxDisplayListItemDriver.h"

namespace ferrox::internal {

void INVRM_SMxDisplayListDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxDisplayList& list = Entity(entity);
  list.Item = new INVSchema_SMxDisplayListItem();
  INVRM_SMxDisplayListItemDriver().Paste(view, list.Item, context);
  list.ListType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count != 0) {
    // These four bytes are stored only for a non-empty list and are passed over unread; the
    // element type follows them.
    INVRM_ByteReader::Skip(view, 4);
    list.ElementType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
    INVRM_LinkListReader::ReadLinks(view, count, list.Elements, context);
  }
  // The flag byte is present even when the list is empty. Any non-zero value means a matrix
  // follows; for zero, Transform isn't touched and no further bytes are read.
  if (INVRM_ByteReader::ReadU8(view) != 0) {
    list.Transform = new INVSchema_AcGeMatrix3d();
    INVRM_AcGeMatrix3dDriver().Paste(view, list.Transform, context);
  }
}

}  // namespace ferrox::internal
