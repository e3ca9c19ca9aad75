#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxDisplayList.h"

namespace ferrox::internal {

// A display list: its head item, the list type code, a count n and, when
// n is not 0, an unread word, the element type code and n references; then
// a matrix flag and, when it is not 0, a compact matrix.
class INVRM_SMxDisplayListDriver : public INVRM_EntityDriver<INVSchema_SMxDisplayList> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
