/*
 * Decodes the identity head of 4 + 2 = 6 bytes, with PasteInto as the entry point for drivers that
 * keep the head in a slot.
 */
#include "INVRM_RSeIDedDriver.h"

#include "INVRM_ByteReader.h"

namespace ferrox::internal {

void INVRM_RSeIDedDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                INVRM_EntityDriverContext&) const {
  INVSchema_RSeIDed& head = Entity(entity);
  head.Id = INVRM_ByteReader::ReadU32(view);
  head.Value = INVRM_ByteReader::ReadU16(view);
}

void INVRM_RSeIDedDriver::PasteInto(Base_ByteView& view, boost::intrusive_ptr<INVSchema_RSeIDed>& slot,
                                    INVRM_EntityDriverContext& context) {
  // Replaces whatever the slot held, and does so before reading, so a failed read leaves a partly
  // filled head there.
  slot = new INVSchema_RSeIDed();
  INVRM_RSeIDedDriver().Paste(view, slot, context);
}

}  // namespace ferrox::internal
