/*
 * Reads the body manager, whose fields around the static component depend on the release.
 */
#include "INVRM_NMxBodyManagerDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_NMxBodyManagerStaticComponentDriver.h"
#include "INVRM_RSeIDedDriver.h"

namespace ferrox::internal {

void INVRM_NMxBodyManagerDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_NMxBodyManager& manager = Entity(entity);
  INVRM_RSeIDedDriver::PasteInto(view, manager.Identity, context);
  // A 2016 document has one byte here and a 2017 one four, so a wrong release would shift all that
  // follows.
  if (context.Release >= 2017) {
    manager.Number = INVRM_ByteReader::ReadU32(view);
  } else {
    manager.Flag = INVRM_ByteReader::ReadU8(view);
  }
  // Paste fills an existing object, so the component is created first.
  manager.StaticComponent = new INVSchema_NMxBodyManagerStaticComponent();
  INVRM_NMxBodyManagerStaticComponentDriver().Paste(view, manager.StaticComponent, context);
  if (context.Release < 2017) {
    // The trailing byte is kept apart from the first flag.
    manager.SecondFlag = INVRM_ByteReader::ReadU8(view);
  }
}

}  // namespace ferrox::internal
