/*
 * Decodes the drawing of a body or face: the nested level of detail comes first, and its driver
 * leaves the cursor at SubshapeId.
 */
#include "INVRM_SMxBodyDLEntityDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_SMxDisplayListLODDriver.h"

namespace ferrox::internal {

void INVRM_SMxBodyDLEntityDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxBodyDLEntity& drawing = Entity(entity);
  drawing.LOD = new INVSchema_SMxDisplayListLOD();
  INVRM_SMxDisplayListLODDriver().Paste(view, drawing.LOD, context);
  drawing.SubshapeId = INVRM_ByteReader::ReadU32(view);
  drawing.Value1 = INVRM_ByteReader::ReadU32(view);
  // The text arrives as UTF-8 and is converted back to UTF-16; it ends before the first stored
  // NUL.
  drawing.Name = Base_UTF16String(INVRM_ParserHelper::ParseWideString(view));
}

}  // namespace ferrox::internal
