#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxBodyDisplayList.h"

namespace ferrox::internal {

// The display list of a body node: a reference, 8 unread bytes up to
// release 2019, then the builder.
class INVRM_SMxBodyDisplayListDriver : public INVRM_EntityDriver<INVSchema_SMxBodyDisplayList> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
