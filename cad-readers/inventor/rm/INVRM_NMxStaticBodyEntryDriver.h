#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_NMxStaticBodyEntry.h"

namespace ferrox::internal {

// A static body entry: u32 EntryId, a value list, u32 Visible, u32 kind
// (0xFFFF for a stored value of 3 or more), a value list, a box.
// Each value list is u32 ListType, u32 n and, when n is not 0, u32
// ElementType and n u32 values.
class INVRM_NMxStaticBodyEntryDriver : public INVRM_EntityDriver<INVSchema_NMxStaticBodyEntry> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
