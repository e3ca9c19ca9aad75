/*
 * Decodes an ACIS entity wrapper, whose own values lie on both sides of a nested entity tag;
 * Value3 can be read only after the tag driver has moved the cursor past the tag.
 */
#include "INVRM_RSeAcisEntityWrapperDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_MIxEntityTagDriver.h"
#include "INVRM_RSeIDedDriver.h"

namespace ferrox::internal {

void INVRM_RSeAcisEntityWrapperDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                             INVRM_EntityDriverContext& context) const {
  INVSchema_RSeAcisEntityWrapper& wrapper = Entity(entity);
  INVRM_RSeIDedDriver::PasteInto(view, wrapper.Identity, context);
  wrapper.Value1 = INVRM_ByteReader::ReadU32(view);
  wrapper.Value2 = INVRM_ByteReader::ReadU8(view);
  // The tag is created first because its driver fills an existing entity.
  wrapper.EntityTag = new INVSchema_MIxEntityTag();
  INVRM_MIxEntityTagDriver().Paste(view, wrapper.EntityTag, context);
  wrapper.Value3 = INVRM_ByteReader::ReadU32(view);
}

}  // namespace ferrox::internal
