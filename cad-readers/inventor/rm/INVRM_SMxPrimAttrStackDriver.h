#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxPrimAttrStack.h"

namespace ferrox::internal {

// An attribute stack: list type, count n and, when n is not 0, one word not
// read, the element type and n references.
class INVRM_SMxPrimAttrStackDriver : public INVRM_EntityDriver<INVSchema_SMxPrimAttrStack> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
