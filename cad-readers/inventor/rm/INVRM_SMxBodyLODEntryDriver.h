#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxBodyLODEntry.h"

namespace ferrox::internal {

// A level-of-detail entry: its settings record and four bytes, and from
// release 2023 on a fifth.
class INVRM_SMxBodyLODEntryDriver : public INVRM_EntityDriver<INVSchema_SMxBodyLODEntry> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
