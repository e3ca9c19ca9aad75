/*
 * Decodes a switch by creating its display list and handing view and context on to the display
 * list driver, which reads all of its data.
 */
#include "INVRM_SMxDisplayListSwitchDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_SMxDisplayListDriver.h"

namespace ferrox::internal {

void INVRM_SMxDisplayListSwitchDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxDisplayListSwitch& choice = Entity(entity);
  choice.DisplayList = new INVSchema_SMxDisplayList();
  INVRM_SMxDisplayListDriver().Paste(view, choice.DisplayList, context);
}

}  // namespace ferrox::internal
