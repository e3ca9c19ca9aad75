#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_RSeIDed.h"

namespace ferrox::internal {

// The identity head (u32 Id, u16 Value) that begins many records; pasted by
// the drivers of those records, never a record of its own.
class INVRM_RSeIDedDriver : public INVRM_EntityDriver<INVSchema_RSeIDed> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
  // Makes the head, stores it in the slot and pastes it.
  static void PasteInto(Base_ByteView& view, boost::intrusive_ptr<INVSchema_RSeIDed>& slot,
                        INVRM_EntityDriverContext& context);
};

}  // namespace ferrox::internal
