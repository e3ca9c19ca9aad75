#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxBodyDLLODSet.h"

namespace ferrox::internal {

// A level-of-detail set: the list type code, a count n and, when n is not
// 0, an unread word, the element type code and n entries.
class INVRM_SMxBodyDLLODSetDriver : public INVRM_EntityDriver<INVSchema_SMxBodyDLLODSet> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
